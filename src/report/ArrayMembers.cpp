/*
 * Owns the heap block that holds an array's member analyses. Reserve must make room before Add
 * hands out slots, and a move passes the block on, leaving the source empty.
 */
#include <new>
#include <utility>

#include "report/BitmapAnalysis.h"

namespace qbs {

ArrayMembers::~ArrayMembers() { delete[] items_; }

ArrayMembers::ArrayMembers(ArrayMembers&& other) noexcept
    : items_(other.items_), size_(other.size_), capacity_(other.capacity_) {
    other.items_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

ArrayMembers& ArrayMembers::operator=(ArrayMembers&& other) noexcept {
    if (this != &other) {
        delete[] items_;
        items_ = std::exchange(other.items_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

bool ArrayMembers::Reserve(std::size_t count) {
    if (count <= capacity_) return true;
    // On failure the old block and its members stay as they were.
    BitmapAnalysis* items = new (std::nothrow) BitmapAnalysis[count];
    if (items == nullptr) return false;
    for (std::size_t i = 0; i < size_; ++i) items[i] = std::move(items_[i]);
    delete[] items_;
    items_ = items;
    capacity_ = count;
    return true;
}

BitmapAnalysis& ArrayMembers::Add() {
    // No bounds check: size_ must be below capacity_ here.
    BitmapAnalysis& member = items_[size_++];
    // new[] without an initializer leaves plain fields indeterminate, so the slot is cleared.
    member = BitmapAnalysis{};
    return member;
}

}  // namespace qbs
