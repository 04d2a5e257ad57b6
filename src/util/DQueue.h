#pragma once
// First-in first-out queue of object references with a cursor for walking it.
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>

class DQueue : public DObject {
public:
    DQueue() = default;
    ~DQueue() override;

    // Appends at the tail, taking a reference.
    void push(const DRef<DObject>& object);
    // Removes the head and hands its object over; null when empty.
    DRef<DObject> pop();
    // The object at the cursor (null at the end), then the cursor advances.
    DRef<DObject> next();
    // Moves the cursor to the head.
    void rewind() { cursor_ = head_; }
    // Drops every object.
    void clear();

    int32_t size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }

private:
    struct Node {
        DRef<DObject> object;
        Node* next = nullptr;
    };

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* cursor_ = nullptr;
    int32_t count_ = 0;
};
