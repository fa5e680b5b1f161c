#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A fixed-size text line built without the heap or locale, so that it can be filled
// inside a signal handler. Text past the capacity is cut off.
class LineBuffer {
public:
    LineBuffer& text(const char* s) {
        while (*s && size_ + 1 < sizeof data_) data_[size_++] = *s++;
        data_[size_] = 0;
        return *this;
    }
    LineBuffer& decimal(std::uint64_t v) {
        char digits[21];
        int n = 0;
        do digits[n++] = char('0' + v % 10);
        while ((v /= 10) != 0);
        while (n > 0 && size_ + 1 < sizeof data_) data_[size_++] = digits[--n];
        data_[size_] = 0;
        return *this;
    }
    // Lower-case hexadecimal, padded with zeros to at least minDigits.
    LineBuffer& hex(std::uint64_t v, int minDigits = 1) {
        char digits[17];
        int n = 0;
        do digits[n++] = "0123456789abcdef"[v & 15];
        while ((v >>= 4) != 0);
        while (n < minDigits && n < 16) digits[n++] = '0';
        while (n > 0 && size_ + 1 < sizeof data_) data_[size_++] = digits[--n];
        data_[size_] = 0;
        return *this;
    }
    const char* c_str() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char data_[1024] = {};
    std::size_t size_ = 0;
};
