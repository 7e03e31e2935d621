#pragma once
// The result of reading outside text: a value, or the reason it could not be read.
#include <optional>
#include <string>
#include <utility>

namespace kelvo::account {

template <class T>
class Parsed {
public:
    Parsed(T value) : value(std::move(value)) {}  // NOLINT: a value converts implicitly
    static Parsed Failure(std::string error) {
        Parsed p;
        p.error = std::move(error);
        return p;
    }

    explicit operator bool() const { return value.has_value(); }
    T& operator*() { return *value; }
    const T& operator*() const { return *value; }
    T* operator->() { return &*value; }
    const T* operator->() const { return &*value; }
    // Empty when a value was read.
    const std::string& Error() const { return error; }

private:
    Parsed() = default;
    std::optional<T> value;
    std::string error;
};

}  // namespace kelvo::account
