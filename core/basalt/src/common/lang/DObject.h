#pragma once
// The object model: reference-counted objects and their holders.
//
// Counting rules (the same everywhere, collections included):
//  - a new object has refcount 0; creating it counts nothing;
//  - taking a reference adds 1;
//  - dropping one subtracts 1 while the count is above 0 and deletes the
//    object when it falls from 1 to 0; at 0 or below a drop does nothing, so
//    an object nobody counted survives it and its maker deletes it directly.
// Counts are plain integers: objects cross threads only under a lock.
#include "basalt/src/common/lang/DExceptionBase.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class DString;
template <class T>
class DRef;

class DObject {
public:
    DObject() noexcept : refcount(0) {}
    DObject(const DObject&) = delete;
    DObject& operator=(const DObject&) = delete;

    // Called by nobody in the object model; streams close themselves here.
    virtual void finalize();
    // The class name as 8-bit text; "DObject" unless a class names itself.
    virtual const char* className() const;
    virtual ~DObject();
    // "DObject@" and the hash code in lowercase hexadecimal.
    virtual DRef<DString> toString();
    // The address with bit 31 cleared.
    virtual int32_t hashCode();
    // Identity.
    virtual bool equals(DObject* other);
    // Whether the 8-bit name equals this class's own name exactly; only
    // classes that are tested by name answer true.
    virtual bool instanceOf(const char* name) const;

    // Takes one counted reference.
    void addRef() noexcept { ++refcount; }
    // Drops one counted reference by the rule above.
    void dropRef()
    {
        if (refcount > 0 && --refcount == 0) {
            delete this;
        }
    }

    int32_t refcount;
};

// Holder of one counted reference to a T: a DObject or subclass, or any class
// with the same counting calls, addRef() and dropRef() (the sound library's
// lock-counted readers).
template <class T>
class DRef {
public:
    DRef() noexcept : p_(nullptr) {}
    DRef(std::nullptr_t) noexcept : p_(nullptr) {}
    // makeRef: takes a reference on a non-null object.
    DRef(T* p) : p_(p)
    {
        if (p_) {
            obj(p_)->addRef();
        }
    }
    DRef(const DRef& o) : DRef(o.p_) {}
    DRef(DRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U>
        requires std::convertible_to<U*, T*> DRef(const DRef<U>& o) : DRef(static_cast<T*>(o.get()))
        {
        }
        template <class U>
            requires std::convertible_to<U*, T*> DRef(DRef<U>&& o)
        noexcept : p_(o.detach())
        {
        }
        ~DRef()
        {
            release();
        }

        // assign: stores and counts the new object before dropping the old one,
        // so assigning the object already held is safe.
        DRef& operator=(T* p)
        {
            T* old = p_;
            p_ = p;
            if (p_) {
                obj(p_)->addRef();
            }
            if (old) {
                obj(old)->dropRef();
            }
            return *this;
        }
        // assignFromPtr.
        DRef& operator=(const DRef& o)
        {
            return *this = o.p_;
        }
        DRef& operator=(DRef&& o) noexcept
        {
            if (this != &o) {
                T* old = p_;
                p_ = o.p_;
                o.p_ = nullptr;
                if (old) {
                    obj(old)->dropRef();
                }
            }
            return *this;
        }
        DRef& operator=(std::nullptr_t)
        {
            release();
            return *this;
        }

        // Empties the holder first, then drops the reference, so destructors run
        // by the drop already see this holder null.
        void release()
        {
            T* old = p_;
            p_ = nullptr;
            if (old) {
                obj(old)->dropRef();
            }
        }

        // Guarded access: a null holder raises DNullPointerException.
        T* operator->() const
        {
            if (!p_) {
                throwNullPointer(this);
            }
            return p_;
        }
        T& operator*() const
        {
            return *operator->();
        }
        // Guarded access by name.
        T* ptr() const
        {
            return operator->();
        }
        // Unguarded: the object or null, lent without a reference.
        T* get() const noexcept
        {
            return p_;
        }
        bool isNull() const noexcept
        {
            return p_ == nullptr;
        }
        explicit operator bool() const noexcept
        {
            return p_ != nullptr;
        }

        // Gives up the pointer without dropping its reference.
        T* detach() noexcept
        {
            T* p = p_;
            p_ = nullptr;
            return p;
        }

        template <class U>
        bool operator==(const DRef<U>& o) const noexcept
        {
            return identity(p_) == DRef<U>::identity(o.get());
        }
        bool operator==(std::nullptr_t) const noexcept
        {
            return p_ == nullptr;
        }

        // The object's counting part: the object itself.
        static T* obj(T* p) noexcept
        {
            return p;
        }
        // The address that names the whole object, the same through every base
        // class it is held by (its DObject part where it has one).
        static const void* identity(T* p) noexcept
        {
            if constexpr (std::is_convertible_v<T*, const DObject*>) {
                return static_cast<const DObject*>(p);
            } else {
                return static_cast<const void*>(p);
            }
        }

    private:
        T* p_;
};

// Holder-form operations for code written against them.
template <class T>
void makeRef(DRef<T>& holder, T* object)
{
    holder = object;
}
template <class T>
void assign(DRef<T>& holder, T* object)
{
    holder = object;
}
template <class T>
void assignFromPtr(DRef<T>& holder, const DRef<T>& other)
{
    holder = other;
}
template <class T>
void release(DRef<T>& holder)
{
    holder.release();
}

// A new T in a holder.
template <class T, class... Args>
DRef<T> newRef(Args&&... args)
{
    return DRef<T>(new T(std::forward<Args>(args)...));
}

// Downcast of a holder whose class the caller knows.
template <class T, class U>
DRef<T> staticRefCast(const DRef<U>& r)
{
    return DRef<T>(static_cast<T*>(r.get()));
}

// Downcast of a holder; null when the object is not a T.
template <class T, class U>
DRef<T> dynamicRefCast(const DRef<U>& r)
{
    return DRef<T>(dynamic_cast<T*>(r.get()));
}

// Whether the object's class name, widened to a DString, equals name; false
// when either is null.
bool isInstanceByName(const DRef<DObject>& object, const DRef<DString>& name);

// Fixed-length array of object references; elements may be null.
class DObjectArray : public DObject {
public:
    // A length below 1 allocates nothing but is kept as given.
    explicit DObjectArray(int32_t length);
    ~DObjectArray() override;

    // "DObjectArray" when empty; else element 0's class name and "Array"
    // (a null element 0 raises DNullPointerException). The text lives in one
    // buffer shared by all object arrays until the next call.
    const char* className() const override;

    // The element's holder; an index outside raises DIndexOutOfBoundsException.
    DRef<DObject>& at(int32_t index);
    const DRef<DObject>& at(int32_t index) const;

    const int32_t length;

private:
    DRef<DObject>* elements_;
};

// The element holder of an object array, for reading and assigning; a null
// array raises DNullPointerException, a bad index DIndexOutOfBoundsException.
DRef<DObject>& objectArrayAt(const DRef<DObjectArray>& array, int32_t index);
