#include "tools/datagen/course_light.h"

namespace {

const COURSE_LIGHT kLights[3] = {
    // Morning: a clear, cool sky warming toward the low sun, pink-lit clouds.
    {"morning", {0.26, 0.47, 0.80}, {0.80, 0.84, 0.93}, {0.98, 0.83, 0.74}, {1.00, 0.92, 0.90}, {0.70, 0.72, 0.84},
     {1.00, 0.94, 0.92}, {0.64, 0.70, 0.86}, {0.36, 0.40, 0.55}, 0.35, {1.00, 0.93, 0.84}, 0.62f, 0.6f, 0.66f},
    // Noon: a deep blue sky, white clouds, a high white sun.
    {"noon", {0.14, 0.38, 0.82}, {0.70, 0.84, 0.97}, {0.82, 0.90, 0.98}, {1.00, 1.00, 1.00}, {0.76, 0.80, 0.88},
     {0.98, 0.99, 1.00}, {0.70, 0.78, 0.90}, {0.32, 0.37, 0.48}, 0.45, {1.00, 0.99, 0.95}, 1.05f, 0.3f, 0.70f},
    // Evening: a violet sky over an orange horizon, clouds lit from below.
    {"evening", {0.20, 0.24, 0.52}, {0.93, 0.72, 0.58}, {1.00, 0.66, 0.40}, {1.00, 0.74, 0.52}, {0.46, 0.40, 0.56},
     {1.00, 0.82, 0.68}, {0.58, 0.52, 0.72}, {0.30, 0.27, 0.40}, 0.40, {1.00, 0.82, 0.62}, 0.48f, -0.7f, 0.64f},
};

}  // namespace

const COURSE_LIGHT& CourseLight(int course) { return kLights[((course % 3) + 3) % 3]; }
