/*
 * Fills GlFunctions by looking up each OpenGL entry point by name through SDL, which needs the
 * device's context. BackendCreate calls Load right after creating that context and making it
 * current. Every required lookup runs even after one fails, so each pointer ends up either usable
 * or null. The single result reports whether all of the required ones were found.
 */
#include "platform/d3d8/gl_functions.h"

#include <SDL2/SDL.h>

#include <type_traits>

namespace platform::d3d8 {

bool GlFunctions::Load() {
  bool ok = true;
  // One lambda serves every field. The decltype of the reference parameter, with its reference
  // removed, is that field's own function-pointer type, so the cast matches each declaration.
  auto load = [&ok](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(SDL_GL_GetProcAddress(name));
    if (!pointer) ok = false;
  };
  load(ActiveTexture, "glActiveTexture");
  load(ClientActiveTexture, "glClientActiveTexture");
  load(MultiTexCoord4f, "glMultiTexCoord4f");
  load(CompressedTexImage2D, "glCompressedTexImage2D");
  load(BlendEquation, "glBlendEquation");
  load(PointParameterf, "glPointParameterf");
  load(PointParameterfv, "glPointParameterfv");
  load(GenFramebuffers, "glGenFramebuffers");
  load(DeleteFramebuffers, "glDeleteFramebuffers");
  load(BindFramebuffer, "glBindFramebuffer");
  load(FramebufferTexture2D, "glFramebufferTexture2D");
  load(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
  load(CheckFramebufferStatus, "glCheckFramebufferStatus");
  load(BlitFramebuffer, "glBlitFramebuffer");
  load(GenRenderbuffers, "glGenRenderbuffers");
  load(DeleteRenderbuffers, "glDeleteRenderbuffers");
  load(BindRenderbuffer, "glBindRenderbuffer");
  load(RenderbufferStorage, "glRenderbufferStorage");
  load(GenBuffers, "glGenBuffers");
  load(DeleteBuffers, "glDeleteBuffers");
  load(BindBuffer, "glBindBuffer");
  load(BufferData, "glBufferData");
  load(BufferSubData, "glBufferSubData");
  load(DrawRangeElements, "glDrawRangeElements");
  load(CreateShader, "glCreateShader");
  load(ShaderSource, "glShaderSource");
  load(CompileShader, "glCompileShader");
  load(GetShaderiv, "glGetShaderiv");
  load(GetShaderInfoLog, "glGetShaderInfoLog");
  load(DeleteShader, "glDeleteShader");
  load(CreateProgram, "glCreateProgram");
  load(AttachShader, "glAttachShader");
  load(BindAttribLocation, "glBindAttribLocation");
  load(LinkProgram, "glLinkProgram");
  load(GetProgramiv, "glGetProgramiv");
  load(DeleteProgram, "glDeleteProgram");
  load(UseProgram, "glUseProgram");
  load(GetUniformLocation, "glGetUniformLocation");
  load(Uniform4f, "glUniform4f");
  load(Uniform1i, "glUniform1i");
  load(VertexAttribPointer, "glVertexAttribPointer");
  load(EnableVertexAttribArray, "glEnableVertexAttribArray");
  load(DisableVertexAttribArray, "glDisableVertexAttribArray");
  // This pointer is looked up only when the extension is advertised, because a non-null address
  // alone does not show that a function is supported. Its absence never makes Load fail.
  CopyImageSubData = SDL_GL_ExtensionSupported("GL_ARB_copy_image") == SDL_TRUE
                         ? reinterpret_cast<PFNGLCOPYIMAGESUBDATAPROC>(SDL_GL_GetProcAddress("glCopyImageSubData"))
                         : nullptr;
  return ok;
}

}  // namespace platform::d3d8
