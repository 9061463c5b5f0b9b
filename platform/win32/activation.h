#pragma once
// Whether the application has the focus. The window code sets it when focus
// is lost or regained; devices that work only in the foreground (input
// devices, sound output) read it or register a listener to follow it.
namespace platform {

using ActivationListener = void (*)(bool active, void* context);

bool IsAppActive();
// Stores the state; listeners hear of changes only, in registration order,
// on the thread that made the change.
void SetAppActive(bool active);

// At most a handful of listeners; false when the table is full.
bool AddActivationListener(ActivationListener listener, void* context);
void RemoveActivationListener(ActivationListener listener, void* context);

}  // namespace platform
