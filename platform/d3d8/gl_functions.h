/*
 * Holds function pointers for OpenGL entry points that are fetched at run time rather than linked.
 * The device calls them through its member, as in gl_.GenFramebuffers, and calls older functions
 * such as glClear directly.
 */
#pragma once
// OpenGL entry points beyond version 1.1, loaded from the current context.
#include <GL/gl.h>
#include <GL/glext.h>

namespace platform::d3d8 {

// The struct has no constructor, so every pointer except CopyImageSubData is indeterminate until
// Load runs. Load assigns each one, and sets it to null when its name is not found.
struct GlFunctions {
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  // These are written as raw pointer types rather than PFN typedefs; Load casts to whatever type
  // the field has.
  void(APIENTRY* ClientActiveTexture)(GLenum texture);
  void(APIENTRY* MultiTexCoord4f)(GLenum texture, GLfloat s, GLfloat t, GLfloat r, GLfloat q);
  PFNGLCOMPRESSEDTEXIMAGE2DPROC CompressedTexImage2D;
  PFNGLBLENDEQUATIONPROC BlendEquation;
  PFNGLPOINTPARAMETERFPROC PointParameterf;
  PFNGLPOINTPARAMETERFVPROC PointParameterfv;
  // Framebuffer and renderbuffer objects hold the off-screen targets and depth-stencil buffers,
  // and BlitFramebuffer carries out target copies and presentation.
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
  // Buffer objects.
  PFNGLGENBUFFERSPROC GenBuffers;
  PFNGLDELETEBUFFERSPROC DeleteBuffers;
  PFNGLBINDBUFFERPROC BindBuffer;
  PFNGLBUFFERDATAPROC BufferData;
  PFNGLBUFFERSUBDATAPROC BufferSubData;
  PFNGLDRAWRANGEELEMENTSPROC DrawRangeElements;
  // The point-sprite vertex program.
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM4FPROC Uniform4f;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray;

  // Optional: taken when the context has it (GL_ARB_copy_image), else null.
  PFNGLCOPYIMAGESUBDATAPROC CopyImageSubData = nullptr;

  // False when any of the others is missing.
  bool Load();
};

}  // namespace platform::d3d8
