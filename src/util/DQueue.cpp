/*
 * Singly linked list that owns its nodes; push links at the tail, pop unlinks at the head, and
 * next walks without removing.
 */
#include "src/util/DQueue.h"

DQueue::~DQueue()
{
    clear();
}

void DQueue::push(const DRef<DObject>& object)
{
    Node* node = new Node {object, nullptr};
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
}

DRef<DObject> DQueue::pop()
{
    if (!head_) {
        return nullptr;
    }
    Node* node = head_;
    head_ = node->next;
    if (!head_) {
        // Otherwise the next push would write through the deleted node.
        tail_ = nullptr;
    }
    // A cursor on the dropped node moves on with the head.
    if (cursor_ == node) {
        cursor_ = head_;
    }
    DRef<DObject> object = std::move(node->object);
    delete node;
    --count_;
    return object;
}

DRef<DObject> DQueue::next()
{
    if (!cursor_) {
        return nullptr;
    }
    DRef<DObject> object = cursor_->object;
    cursor_ = cursor_->next;
    return object;
}

void DQueue::clear()
{
    Node* node = head_;
    // Reset before the nodes are deleted, so an object destroyed with its node would find the
    // queue already empty.
    head_ = tail_ = cursor_ = nullptr;
    count_ = 0;
    while (node) {
        Node* following = node->next;
        delete node;
        node = following;
    }
}
