#pragma once
// Environment variables set (or unset, with a null value) for the life of the object, and put
// back as they were afterwards.

#include <QByteArray>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace till::test {

class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
      if (value) qputenv(name, value);
      else qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) qputenv(it->name, it->value);
      else qunsetenv(it->name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  struct Saved {
    const char* name;
    bool had;
    QByteArray value;
  };
  std::vector<Saved> saved_;
};

}  // namespace till::test
