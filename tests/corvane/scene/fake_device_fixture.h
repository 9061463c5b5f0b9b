#pragma once
// A recording fake device of its own, without the engine's graphics start-up:
// for scene classes that take the device they draw with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d8/fake_d3d8.h"

class FakeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    direct3d_ = d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()});
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 48;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = &window_;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, &window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
    fake_ = d3d8::AsFakeDevice(device_);
    fake_->ClearCalls();
  }
  void TearDown() override {
    if (device_) device_->Release();
    if (direct3d_) direct3d_->Release();
  }

  HWND__ window_;
  IDirect3D8* direct3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  d3d8::FakeDevice* fake_ = nullptr;
};
