#pragma once
// The image document: one image with its display values, undo and redo,
// backups and preview mode.
//
// This header holds the numbering of new untitled documents: a counter for
// the whole run that starts at 1 and is never reset, so closing a document
// never frees its number. Any thread.

#include "tyx/Document.h"

#include <string>

class ImageDoc : public tyx::Document {
    TYX_DISPATCH_CLASS(ImageDoc)
public:
    // Made by the template "ImageTemplate" (no parent); the image itself
    // comes with the document's own part of the editor.
    explicit ImageDoc(intptr_t resourceId = 0, tyx::Document* parent = nullptr);
    ~ImageDoc() override;

    // The title format of an untitled document (string 32949).
    static constexpr const char* UntitledFormat = "Unnamed-%d";

    // The next number, 1 for the run's first untitled document.
    static int NextUntitledNumber();
    // The title of untitled document number (format with one %d).
    static std::string UntitledTitle(int number, const char* format = UntitledFormat);
};
