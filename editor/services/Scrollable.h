#pragma once
// Scrollable: what the editor tells plug-ins about a control that scrolls.
// A scroll event to a plug-in window carries the scrolling control's
// Scrollable pointer, and "hssdk::ScrollBar" works on that pointer.
// Values are doubles over the control's range; positions are its raw ones.

#include <cstdint>

class Scrollable {
public:
    virtual ~Scrollable() = default;
    // The object the plug-in knows the control by.
    virtual void* GetWindow() = 0;
    virtual double GetValue() = 0;
    virtual void SetValue(double value) = 0;
    virtual double GetMin() = 0;
    virtual double GetMax() = 0;
    virtual void SetRange(double minimum, double maximum) = 0;
    virtual int32_t GetPageSize() = 0;
    virtual void SetPageSize(int32_t size) = 0;
    virtual int32_t GetPosition() = 0;
    virtual void* GetReserved() = 0;
    virtual bool TestFlag(uint32_t flag) = 0;
    virtual int32_t GetId() = 0;
    virtual int32_t Update() = 0;
    virtual int32_t Show() = 0;
    virtual int32_t Hide() = 0;
    virtual int32_t Enable() = 0;
    virtual int32_t Disable() = 0;
};
