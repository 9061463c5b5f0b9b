/*
 * Declares the DirectInput 8 subset that dinput8.cpp provides: result codes, device types and
 * classes, object type bits, cooperative flags, joystick and mouse state layouts, the range
 * property, the three data formats, the device and factory interfaces, and DirectInput8Create.
 */
#pragma once
// Stand-in for DirectInput 8: keyboards, mice, joysticks and gamepads with
// the standard device-state formats. The devices themselves come from an
// input backend (input_backend.h): SDL2 in the programs, a fake in tests.
#include <cstdint>

#include "platform/win32/windows_types.h"

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

constexpr HRESULT DI_OK = S_OK;
// A success code: Acquire and Unacquire return it when the state does not change.
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
// GetDeviceState returns NOTACQUIRED before Acquire and INPUTLOST when the device drops out or a
// foreground device's application goes to the background.
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
// CreateDevice returns DEVICENOTREG when no device has the GUID; DirectInput8Create returns
// NOTINITIALIZED when it gets no backend.
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);

// Device types: the low byte of dwDevType.
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;

// EnumDevices classes; InClass maps each to device types, and ALL matches every device.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
// Callbacks return DIENUM_STOP to end an enumeration early.
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// Device-object types: the low byte of dwType.
constexpr DWORD DIDFT_ALL = 0x0;
// Bits matched against the flags given to EnumObjects.
constexpr DWORD DIDFT_RELAXIS = 0x1;
constexpr DWORD DIDFT_ABSAXIS = 0x2;
constexpr DWORD DIDFT_PSHBUTTON = 0x4;
constexpr DWORD DIDFT_TGLBUTTON = 0x8;
constexpr DWORD DIDFT_POV = 0x10;

constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;

// SetCooperativeLevel needs exactly one of exclusive and nonexclusive, and exactly one of
// foreground and background.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// dwHow in DIPROPHEADER: the whole device, or one axis named by its DIJOFS offset in dwObj.
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
// Property identifiers.
constexpr DWORD DIPROP_RANGE = 4;

// Data offsets of the standard joystick state.
constexpr DWORD DIJOFS_X = 0;
// Byte positions in DIJOYSTATE: six LONG axes at 0..20, sliders at 24 and 28, hats from 32,
// buttons from 48.
constexpr DWORD DIJOFS_Y = 4;
constexpr DWORD DIJOFS_Z = 8;
constexpr DWORD DIJOFS_RX = 12;
constexpr DWORD DIJOFS_RY = 16;
constexpr DWORD DIJOFS_RZ = 20;
constexpr DWORD DIJOFS_SLIDER0 = 24;
constexpr DWORD DIJOFS_POV0 = 32;
constexpr DWORD DIJOFS_BUTTON0 = 48;
// Data offsets of the standard mouse state.
constexpr DWORD DIMOFS_X = 0;
// DIMOUSESTATE: three LONG axes, then four button bytes from 12.
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12;

// The hat value for a hat in its centre position.
constexpr DWORD kPovCentred = 0xFFFFFFFFu;

// Length of the fixed char arrays that hold names.
constexpr int kNameLength = 260;

struct DIDEVICEINSTANCE {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[kNameLength];
  char tszProductName[kNameLength];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};

struct DIDEVICEOBJECTINSTANCE {
  DWORD dwSize;
  GUID guidType;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
  char tszName[kNameLength];
};

struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};

struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];
};

struct DIJOYSTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  LONG lRx;
  LONG lRy;
  LONG lRz;
  LONG rglSlider[2];
  // Hats in hundredths of a degree, or kPovCentred.
  DWORD rgdwPOV[4];
  // Each button byte is 0 or 0x80.
  BYTE rgbButtons[32];
};

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};

// The header comes first, so a DIPROPHEADER pointer to it can be cast back; SetProperty checks
// dwSize against this struct's size.
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

// The three standard data formats, told apart by their state size.
struct DIDATAFORMAT {
  // The size GetDeviceState requires of the caller's state buffer.
  DWORD dwSize;
  DWORD dwDataSize;
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick;

using LPDIENUMDEVICESCALLBACK = BOOL (*)(const DIDEVICEINSTANCE* instance, void* context);
using LPDIENUMDEVICEOBJECTSCALLBACK = BOOL (*)(const DIDEVICEOBJECTINSTANCE* object, void* context);

// A device's calls run SetDataFormat, then optionally SetCooperativeLevel and SetProperty, then
// Acquire, then Poll and GetDeviceState.
struct IDirectInputDevice8 : IUnknown {
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* context, DWORD flags) = 0;
  virtual HRESULT SetProperty(DWORD property, const DIPROPHEADER* header) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT Poll() = 0;
  virtual HRESULT GetDeviceState(DWORD size, void* state) = 0;
};

struct IDirectInput8 : IUnknown {
  // The implementation ignores `outer`.
  virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8** device, IUnknown* outer) = 0;
  virtual HRESULT EnumDevices(DWORD device_class, LPDIENUMDEVICESCALLBACK callback, void* context, DWORD flags) = 0;
};

// The version must equal DIRECTINPUT_VERSION; the new interface starts with one reference.
HRESULT DirectInput8Create(HINSTANCE module, DWORD version, IDirectInput8** direct_input, IUnknown* outer);

namespace platform::dinput {
// True when the two GUIDs are equal byte for byte.
bool SameGuid(const GUID& a, const GUID& b);
}  // namespace platform::dinput
