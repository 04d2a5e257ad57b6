#pragma once
// Interfaces that an object hands out: the interface part is a member of its
// owner and has no count of its own; the holder counts the owner.
#include "basalt/src/common/lang/DObject.h"

class DInterface {
public:
    explicit DInterface(DObject* container) noexcept : owner(container) {}
    DInterface(const DInterface&) = delete;
    DInterface& operator=(const DInterface&) = delete;
    virtual ~DInterface() = default;

    // The object that contains this interface part.
    DObject* owner;
};

// Holder of an interface of type I: holding it keeps the owner counted. A
// value type: nothing derives from it, so its destructor is not virtual.
template <class I = DInterface>
class DInterfaceRef {
public:
    DInterfaceRef() noexcept : p_(nullptr) {}
    DInterfaceRef(std::nullptr_t) noexcept : p_(nullptr) {}
    // Takes a reference on the interface's owner.
    DInterfaceRef(I* p) : p_(p)
    {
        if (p_ && p_->owner) {
            p_->owner->addRef();
        }
    }
    DInterfaceRef(const DInterfaceRef& o) : DInterfaceRef(o.p_) {}
    DInterfaceRef(DInterfaceRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~DInterfaceRef() { release(); }

    DInterfaceRef& operator=(I* p)
    {
        I* old = p_;
        p_ = p;
        if (p_ && p_->owner) {
            p_->owner->addRef();
        }
        drop(old);
        return *this;
    }
    DInterfaceRef& operator=(const DInterfaceRef& o) { return *this = o.p_; }
    DInterfaceRef& operator=(DInterfaceRef&& o) noexcept
    {
        if (this != &o) {
            I* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            drop(old);
        }
        return *this;
    }

    // Empties the holder, then drops the owner's reference (which may destroy
    // the owner and this interface part with it).
    void release()
    {
        I* old = p_;
        p_ = nullptr;
        drop(old);
    }

    // Guarded access: a null interface raises DNullPointerException.
    I* operator->() const
    {
        if (!p_) {
            throwNullInterface(this);
        }
        return p_;
    }
    I* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    static void drop(I* p)
    {
        if (p && p->owner) {
            p->owner->dropRef();
        }
    }

    I* p_;
};
