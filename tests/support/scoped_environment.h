#pragma once
// An environment variable set or removed for a scope, then put back as it
// was (removed again if it was not set).
#include <cstdlib>
#include <optional>
#include <string>

class SCOPED_ENVIRONMENT_VARIABLE {
 public:
  // A null value removes the variable for the scope.
  SCOPED_ENVIRONMENT_VARIABLE(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~SCOPED_ENVIRONMENT_VARIABLE() {
    if (saved_)
      setenv(name_.c_str(), saved_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  SCOPED_ENVIRONMENT_VARIABLE(const SCOPED_ENVIRONMENT_VARIABLE&) = delete;
  SCOPED_ENVIRONMENT_VARIABLE& operator=(const SCOPED_ENVIRONMENT_VARIABLE&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};
