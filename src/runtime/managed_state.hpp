#pragma once
// Program state the host keeps for the commands, one value per type.

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace quorvane::host {

class ManagedState {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    values_[std::type_index(typeid(T))] = std::move(value);
  }

  template <class T>
  T* find() const {
    const auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  template <class T>
  T& get() const {
    if (T* value = find<T>()) return *value;
    throw std::logic_error("state not managed");
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace quorvane::host
