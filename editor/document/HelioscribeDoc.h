#pragma once
// The main frame's document: it holds no data; it exists so that the main
// frame has a document, and it tells its views when it is opened (code 3)
// and closed (code 4). GUI thread only.

#include "tyx/Document.h"

class HelioscribeDoc : public tyx::Document {
    TYX_DISPATCH_CLASS(HelioscribeDoc)
public:
    explicit HelioscribeDoc(intptr_t resourceId = 0, tyx::Document* parent = nullptr);
    ~HelioscribeDoc() override;

    bool OnNewDocument() override;
    bool OnOpenDocument(const char* path) override;
    bool OnCloseDocument() override;
    bool CanClose() override { return true; }
    bool IsOpen() override { return open_ != 0; }

private:
    bool Opened();
    int open_ = 0;
};
