#pragma once
// Weak references to elements and components. A reference reads as empty once its target is
// destroyed (a scene load destroys everything in the scene), so code tests `if (ref)` the way
// "when there is one" reads, and nothing dangles.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace kelvo {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& target) : ptr(target) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr(other.Weak()) {}
    // From a raw pointer to an object that is owned by a shared pointer (elements, components).
    Ref(T* target) {
        if (target) ptr = std::static_pointer_cast<T>(target->SharedFromThis());
    }

    T* Get() const { return ptr.lock().get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return !ptr.expired(); }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { ptr.reset(); }
    const std::weak_ptr<T>& Weak() const { return ptr; }

private:
    std::weak_ptr<T> ptr;
};

}  // namespace kelvo
