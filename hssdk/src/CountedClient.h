#pragma once
// What the clients over counted handles share.

namespace hssdk {

// Assignment: the new reference is taken before the old one goes, so a
// handle shared by both clients never drops to 0 in between.
template <typename Table>
void assignCountedHandle(const Table& table, void*& handle, void* other) {
    void* taken = other ? table.addRef(other) : nullptr;
    void* old = handle;
    handle = taken;
    if (old) table.release(old);
}

} // namespace hssdk
