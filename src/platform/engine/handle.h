#pragma once
// Weak handles to scene objects and components. Every reference from one scene object to
// another, and every static `instance` field, is a Handle: it reads empty once its target has
// been destroyed, so a stale reference is a null check instead of a dangling pointer.

#include <memory>

namespace ts {

template <class T>
class Handle {
  public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* t) { reset(t); }
    Handle(T& t) { reset(&t); }
    template <class U>
    Handle(const Handle<U>& other) : ptr_(other.weak()) {}

    void reset(T* t = nullptr) {
        if (t == nullptr) {
            ptr_.reset();
        } else {
            ptr_ = std::static_pointer_cast<T>(t->sharedSelf());
        }
    }

    T* get() const {
        // lock() keeps the check race-free; the engine alone owns the object, so the raw
        // pointer stays good for as long as the object does.
        return ptr_.lock().get();
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return !ptr_.expired(); }
    bool empty() const { return ptr_.expired(); }
    const std::weak_ptr<T>& weak() const { return ptr_; }

    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }

  private:
    std::weak_ptr<T> ptr_;
};

}  // namespace ts
