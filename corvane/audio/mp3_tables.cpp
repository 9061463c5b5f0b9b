/*
 * Builds, on first use, one shared set of constant tables for the Layer III decoder and the
 * synthesis filter, and defines the band, pretab and scale-factor length tables. Huffman code
 * lists become multi-level lookup tables in one storage vector. Each level reads at most 8 bits,
 * and links inside a table count from that table's root entry. The other builders fill power,
 * alias, intensity-ratio, IMDCT, window and DCT tables from closed formulas. Mp3Tables hands out
 * the single built instance, whose Huffman tables point into storage owned by the same object.
 */
#include "corvane/audio/mp3_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Layer III Huffman code tables of ISO/IEC 11172-3 (Table B.7): for each table the
// code word and its length in bits for every (x, y) pair, row by row (x is the row).
const uint16_t kHuffmanCodes1[4] = {
    1, 1, 1, 0,
};
const uint8_t kHuffmanLengths1[4] = {
    1, 3, 2, 3,
};
const uint16_t kHuffmanCodes2[9] = {
    1, 2, 1, 3, 1, 1, 3, 2, 0,
};
const uint8_t kHuffmanLengths2[9] = {
    1, 3, 6, 3, 3, 5, 5, 5, 6,
};
const uint16_t kHuffmanCodes3[9] = {
    3, 2, 1, 1, 1, 1, 3, 2, 0,
};
const uint8_t kHuffmanLengths3[9] = {
    2, 2, 6, 3, 2, 5, 5, 5, 6,
};
const uint16_t kHuffmanCodes5[16] = {
    1, 2, 6, 5, 3, 1, 4, 4, 7, 5, 7, 1, 6, 1, 1, 0,
};
const uint8_t kHuffmanLengths5[16] = {
    1, 3, 6, 7, 3, 3, 6, 7, 6, 6, 7, 8, 7, 6, 7, 8,
};
const uint16_t kHuffmanCodes6[16] = {
    7, 3, 5, 1, 6, 2, 3, 2, 5, 4, 4, 1, 3, 3, 2, 0,
};
const uint8_t kHuffmanLengths6[16] = {
    3, 3, 5, 7, 3, 2, 4, 5, 4, 4, 5, 6, 6, 5, 6, 7,
};
const uint16_t kHuffmanCodes7[36] = {
    1, 2, 10, 19, 16, 10, 3, 3, 7, 10, 5, 3, 11, 4, 13, 17,
    8, 4, 12, 11, 18, 15, 11, 2, 7, 6, 9, 14, 3, 1, 6, 4,
    5, 3, 2, 0,
};
const uint8_t kHuffmanLengths7[36] = {
    1, 3, 6, 8, 8, 9, 3, 4, 6, 7, 7, 8, 6, 5, 7, 8,
    8, 9, 7, 7, 8, 9, 9, 9, 7, 7, 8, 9, 9, 10, 8, 8,
    9, 10, 10, 10,
};
const uint16_t kHuffmanCodes8[36] = {
    3, 4, 6, 18, 12, 5, 5, 1, 2, 16, 9, 3, 7, 3, 5, 14,
    7, 3, 19, 17, 15, 13, 10, 4, 13, 5, 8, 11, 5, 1, 12, 4,
    4, 1, 1, 0,
};
const uint8_t kHuffmanLengths8[36] = {
    2, 3, 6, 8, 8, 9, 3, 2, 4, 8, 8, 8, 6, 4, 6, 8,
    8, 9, 8, 8, 8, 9, 9, 10, 8, 7, 8, 9, 10, 10, 9, 8,
    9, 9, 11, 11,
};
const uint16_t kHuffmanCodes9[36] = {
    7, 5, 9, 14, 15, 7, 6, 4, 5, 5, 6, 7, 7, 6, 8, 8,
    8, 5, 15, 6, 9, 10, 5, 1, 11, 7, 9, 6, 4, 1, 14, 4,
    6, 2, 6, 0,
};
const uint8_t kHuffmanLengths9[36] = {
    3, 3, 5, 6, 8, 9, 3, 3, 4, 5, 6, 8, 4, 4, 5, 6,
    7, 8, 6, 5, 6, 7, 7, 8, 7, 6, 7, 7, 8, 9, 8, 7,
    8, 8, 9, 9,
};
const uint16_t kHuffmanCodes10[64] = {
    1, 2, 10, 23, 35, 30, 12, 17, 3, 3, 8, 12, 18, 21, 12, 7,
    11, 9, 15, 21, 32, 40, 19, 6, 14, 13, 22, 34, 46, 23, 18, 7,
    20, 19, 33, 47, 27, 22, 9, 3, 31, 22, 41, 26, 21, 20, 5, 3,
    14, 13, 10, 11, 16, 6, 5, 1, 9, 8, 7, 8, 4, 4, 2, 0,
};
const uint8_t kHuffmanLengths10[64] = {
    1, 3, 6, 8, 9, 9, 9, 10, 3, 4, 6, 7, 8, 9, 8, 8,
    6, 6, 7, 8, 9, 10, 9, 9, 7, 7, 8, 9, 10, 10, 9, 10,
    8, 8, 9, 10, 10, 10, 10, 10, 9, 9, 10, 10, 11, 11, 10, 11,
    8, 8, 9, 10, 10, 10, 11, 11, 9, 8, 9, 10, 10, 11, 11, 11,
};
const uint16_t kHuffmanCodes11[64] = {
    3, 4, 10, 24, 34, 33, 21, 15, 5, 3, 4, 10, 32, 17, 11, 10,
    11, 7, 13, 18, 30, 31, 20, 5, 25, 11, 19, 59, 27, 18, 12, 5,
    35, 33, 31, 58, 30, 16, 7, 5, 28, 26, 32, 19, 17, 15, 8, 14,
    14, 12, 9, 13, 14, 9, 4, 1, 11, 4, 6, 6, 6, 3, 2, 0,
};
const uint8_t kHuffmanLengths11[64] = {
    2, 3, 5, 7, 8, 9, 8, 9, 3, 3, 4, 6, 8, 8, 7, 8,
    5, 5, 6, 7, 8, 9, 8, 8, 7, 6, 7, 9, 8, 10, 8, 9,
    8, 8, 8, 9, 9, 10, 9, 10, 8, 8, 9, 10, 10, 11, 10, 11,
    8, 7, 7, 8, 9, 10, 10, 10, 8, 7, 8, 9, 10, 10, 10, 10,
};
const uint16_t kHuffmanCodes12[64] = {
    9, 6, 16, 33, 41, 39, 38, 26, 7, 5, 6, 9, 23, 16, 26, 11,
    17, 7, 11, 14, 21, 30, 10, 7, 17, 10, 15, 12, 18, 28, 14, 5,
    32, 13, 22, 19, 18, 16, 9, 5, 40, 17, 31, 29, 17, 13, 4, 2,
    27, 12, 11, 15, 10, 7, 4, 1, 27, 12, 8, 12, 6, 3, 1, 0,
};
const uint8_t kHuffmanLengths12[64] = {
    4, 3, 5, 7, 8, 9, 9, 9, 3, 3, 4, 5, 7, 7, 8, 8,
    5, 4, 5, 6, 7, 8, 7, 8, 6, 5, 6, 6, 7, 8, 8, 8,
    7, 6, 7, 7, 8, 8, 8, 9, 8, 7, 8, 8, 8, 9, 8, 9,
    8, 7, 7, 8, 8, 9, 9, 10, 9, 8, 8, 9, 9, 9, 9, 10,
};
const uint16_t kHuffmanCodes13[256] = {
    1, 5, 14, 21, 34, 51, 46, 71, 42, 52, 68, 52, 67, 44, 43, 19,
    3, 4, 12, 19, 31, 26, 44, 33, 31, 24, 32, 24, 31, 35, 22, 14,
    15, 13, 23, 36, 59, 49, 77, 65, 29, 40, 30, 40, 27, 33, 42, 16,
    22, 20, 37, 61, 56, 79, 73, 64, 43, 76, 56, 37, 26, 31, 25, 14,
    35, 16, 60, 57, 97, 75, 114, 91, 54, 73, 55, 41, 48, 53, 23, 24,
    58, 27, 50, 96, 76, 70, 93, 84, 77, 58, 79, 29, 74, 49, 41, 17,
    47, 45, 78, 74, 115, 94, 90, 79, 69, 83, 71, 50, 59, 38, 36, 15,
    72, 34, 56, 95, 92, 85, 91, 90, 86, 73, 77, 65, 51, 44, 43, 42,
    43, 20, 30, 44, 55, 78, 72, 87, 78, 61, 46, 54, 37, 30, 20, 16,
    53, 25, 41, 37, 44, 59, 54, 81, 66, 76, 57, 54, 37, 18, 39, 11,
    35, 33, 31, 57, 42, 82, 72, 80, 47, 58, 55, 21, 22, 26, 38, 22,
    53, 25, 23, 38, 70, 60, 51, 36, 55, 26, 34, 23, 27, 14, 9, 7,
    34, 32, 28, 39, 49, 75, 30, 52, 48, 40, 52, 28, 18, 17, 9, 5,
    45, 21, 34, 64, 56, 50, 49, 45, 31, 19, 12, 15, 10, 7, 6, 3,
    48, 23, 20, 39, 36, 35, 53, 21, 16, 23, 13, 10, 6, 1, 4, 2,
    16, 15, 17, 27, 25, 20, 29, 11, 17, 12, 16, 8, 1, 1, 0, 1,
};
const uint8_t kHuffmanLengths13[256] = {
    1, 4, 6, 7, 8, 9, 9, 10, 9, 10, 11, 11, 12, 12, 13, 13,
    3, 4, 6, 7, 8, 8, 9, 9, 9, 9, 10, 10, 11, 12, 12, 12,
    6, 6, 7, 8, 9, 9, 10, 10, 9, 10, 10, 11, 11, 12, 13, 13,
    7, 7, 8, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 12, 13, 13,
    8, 7, 9, 9, 10, 10, 11, 11, 10, 11, 11, 12, 12, 13, 13, 14,
    9, 8, 9, 10, 10, 10, 11, 11, 11, 11, 12, 11, 13, 13, 14, 14,
    9, 9, 10, 10, 11, 11, 11, 11, 11, 12, 12, 12, 13, 13, 14, 14,
    10, 9, 10, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 14, 16, 16,
    9, 8, 9, 10, 10, 11, 11, 12, 12, 12, 12, 13, 13, 14, 15, 15,
    10, 9, 10, 10, 11, 11, 11, 13, 12, 13, 13, 14, 14, 14, 16, 15,
    10, 10, 10, 11, 11, 12, 12, 13, 12, 13, 14, 13, 14, 15, 16, 17,
    11, 10, 10, 11, 12, 12, 12, 12, 13, 13, 13, 14, 15, 15, 15, 16,
    11, 11, 11, 12, 12, 13, 12, 13, 14, 14, 15, 15, 15, 16, 16, 16,
    12, 11, 12, 13, 13, 13, 14, 14, 14, 14, 14, 15, 16, 15, 16, 16,
    13, 12, 12, 13, 13, 13, 15, 14, 14, 17, 15, 15, 15, 17, 16, 16,
    12, 12, 13, 14, 14, 14, 15, 14, 15, 15, 16, 16, 19, 18, 19, 16,
};
const uint16_t kHuffmanCodes15[256] = {
    7, 12, 18, 53, 47, 76, 124, 108, 89, 123, 108, 119, 107, 81, 122, 63,
    13, 5, 16, 27, 46, 36, 61, 51, 42, 70, 52, 83, 65, 41, 59, 36,
    19, 17, 15, 24, 41, 34, 59, 48, 40, 64, 50, 78, 62, 80, 56, 33,
    29, 28, 25, 43, 39, 63, 55, 93, 76, 59, 93, 72, 54, 75, 50, 29,
    52, 22, 42, 40, 67, 57, 95, 79, 72, 57, 89, 69, 49, 66, 46, 27,
    77, 37, 35, 66, 58, 52, 91, 74, 62, 48, 79, 63, 90, 62, 40, 38,
    125, 32, 60, 56, 50, 92, 78, 65, 55, 87, 71, 51, 73, 51, 70, 30,
    109, 53, 49, 94, 88, 75, 66, 122, 91, 73, 56, 42, 64, 44, 21, 25,
    90, 43, 41, 77, 73, 63, 56, 92, 77, 66, 47, 67, 48, 53, 36, 20,
    71, 34, 67, 60, 58, 49, 88, 76, 67, 106, 71, 54, 38, 39, 23, 15,
    109, 53, 51, 47, 90, 82, 58, 57, 48, 72, 57, 41, 23, 27, 62, 9,
    86, 42, 40, 37, 70, 64, 52, 43, 70, 55, 42, 25, 29, 18, 11, 11,
    118, 68, 30, 55, 50, 46, 74, 65, 49, 39, 24, 16, 22, 13, 14, 7,
    91, 44, 39, 38, 34, 63, 52, 45, 31, 52, 28, 19, 14, 8, 9, 3,
    123, 60, 58, 53, 47, 43, 32, 22, 37, 24, 17, 12, 15, 10, 2, 1,
    71, 37, 34, 30, 28, 20, 17, 26, 21, 16, 10, 6, 8, 6, 2, 0,
};
const uint8_t kHuffmanLengths15[256] = {
    3, 4, 5, 7, 7, 8, 9, 9, 9, 10, 10, 11, 11, 11, 12, 13,
    4, 3, 5, 6, 7, 7, 8, 8, 8, 9, 9, 10, 10, 10, 11, 11,
    5, 5, 5, 6, 7, 7, 8, 8, 8, 9, 9, 10, 10, 11, 11, 11,
    6, 6, 6, 7, 7, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11,
    7, 6, 7, 7, 8, 8, 9, 9, 9, 9, 10, 10, 10, 11, 11, 11,
    8, 7, 7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 11, 11, 11, 12,
    9, 7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 11, 11, 12, 12,
    9, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 10, 11, 11, 11, 12,
    9, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 12, 12, 12,
    9, 8, 9, 9, 9, 9, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12,
    10, 9, 9, 9, 10, 10, 10, 10, 10, 11, 11, 11, 11, 12, 13, 12,
    10, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 13,
    11, 10, 9, 10, 10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 13, 13,
    11, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13,
    12, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 12, 13,
    12, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13, 13, 13,
};
const uint16_t kHuffmanCodes16[256] = {
    1, 5, 14, 44, 74, 63, 110, 93, 172, 149, 138, 242, 225, 195, 376, 17,
    3, 4, 12, 20, 35, 62, 53, 47, 83, 75, 68, 119, 201, 107, 207, 9,
    15, 13, 23, 38, 67, 58, 103, 90, 161, 72, 127, 117, 110, 209, 206, 16,
    45, 21, 39, 69, 64, 114, 99, 87, 158, 140, 252, 212, 199, 387, 365, 26,
    75, 36, 68, 65, 115, 101, 179, 164, 155, 264, 246, 226, 395, 382, 362, 9,
    66, 30, 59, 56, 102, 185, 173, 265, 142, 253, 232, 400, 388, 378, 445, 16,
    111, 54, 52, 100, 184, 178, 160, 133, 257, 244, 228, 217, 385, 366, 715, 10,
    98, 48, 91, 88, 165, 157, 148, 261, 248, 407, 397, 372, 380, 889, 884, 8,
    85, 84, 81, 159, 156, 143, 260, 249, 427, 401, 392, 383, 727, 713, 708, 7,
    154, 76, 73, 141, 131, 256, 245, 426, 406, 394, 384, 735, 359, 710, 352, 11,
    139, 129, 67, 125, 247, 233, 229, 219, 393, 743, 737, 720, 885, 882, 439, 4,
    243, 120, 118, 115, 227, 223, 396, 746, 742, 736, 721, 712, 706, 223, 436, 6,
    202, 224, 222, 218, 216, 389, 386, 381, 364, 888, 443, 707, 440, 437, 1728, 4,
    747, 211, 210, 208, 370, 379, 734, 723, 714, 1735, 883, 877, 876, 3459, 865, 2,
    377, 369, 102, 187, 726, 722, 358, 711, 709, 866, 1734, 871, 3458, 870, 434, 0,
    12, 10, 7, 11, 10, 17, 11, 9, 13, 12, 10, 7, 5, 3, 1, 3,
};
const uint8_t kHuffmanLengths16[256] = {
    1, 4, 6, 8, 9, 9, 10, 10, 11, 11, 11, 12, 12, 12, 13, 9,
    3, 4, 6, 7, 8, 9, 9, 9, 10, 10, 10, 11, 12, 11, 12, 8,
    6, 6, 7, 8, 9, 9, 10, 10, 11, 10, 11, 11, 11, 12, 12, 9,
    8, 7, 8, 9, 9, 10, 10, 10, 11, 11, 12, 12, 12, 13, 13, 10,
    9, 8, 9, 9, 10, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 9,
    9, 8, 9, 9, 10, 11, 11, 12, 11, 12, 12, 13, 13, 13, 14, 10,
    10, 9, 9, 10, 11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 14, 10,
    10, 9, 10, 10, 11, 11, 11, 12, 12, 13, 13, 13, 13, 15, 15, 10,
    10, 10, 10, 11, 11, 11, 12, 12, 13, 13, 13, 13, 14, 14, 14, 10,
    11, 10, 10, 11, 11, 12, 12, 13, 13, 13, 13, 14, 13, 14, 13, 11,
    11, 11, 10, 11, 12, 12, 12, 12, 13, 14, 14, 14, 15, 15, 14, 10,
    12, 11, 11, 11, 12, 12, 13, 14, 14, 14, 14, 14, 14, 13, 14, 11,
    12, 12, 12, 12, 12, 13, 13, 13, 13, 15, 14, 14, 14, 14, 16, 11,
    14, 12, 12, 12, 13, 13, 14, 14, 14, 16, 15, 15, 15, 17, 15, 11,
    13, 13, 11, 12, 14, 14, 13, 14, 14, 15, 16, 15, 17, 15, 14, 11,
    9, 8, 8, 9, 9, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 8,
};
const uint16_t kHuffmanCodes24[256] = {
    15, 13, 46, 80, 146, 262, 248, 434, 426, 669, 653, 649, 621, 517, 1032, 88,
    14, 12, 21, 38, 71, 130, 122, 216, 209, 198, 327, 345, 319, 297, 279, 42,
    47, 22, 41, 74, 68, 128, 120, 221, 207, 194, 182, 340, 315, 295, 541, 18,
    81, 39, 75, 70, 134, 125, 116, 220, 204, 190, 178, 325, 311, 293, 271, 16,
    147, 72, 69, 135, 127, 118, 112, 210, 200, 188, 352, 323, 306, 285, 540, 14,
    263, 66, 129, 126, 119, 114, 214, 202, 192, 180, 341, 317, 301, 281, 262, 12,
    249, 123, 121, 117, 113, 215, 206, 195, 185, 347, 330, 308, 291, 272, 520, 10,
    435, 115, 111, 109, 211, 203, 196, 187, 353, 332, 313, 298, 283, 531, 381, 17,
    427, 212, 208, 205, 201, 193, 186, 177, 169, 320, 303, 286, 268, 514, 377, 16,
    335, 199, 197, 191, 189, 181, 174, 333, 321, 305, 289, 275, 521, 379, 371, 11,
    668, 184, 183, 179, 175, 344, 331, 314, 304, 290, 277, 530, 383, 373, 366, 10,
    652, 346, 171, 168, 164, 318, 309, 299, 287, 276, 263, 513, 375, 368, 362, 6,
    648, 322, 316, 312, 307, 302, 292, 284, 269, 261, 512, 376, 370, 364, 359, 4,
    620, 300, 296, 294, 288, 282, 273, 266, 515, 380, 374, 369, 365, 361, 357, 2,
    1033, 280, 278, 274, 267, 264, 259, 382, 378, 372, 367, 363, 360, 358, 356, 0,
    43, 20, 19, 17, 15, 13, 11, 9, 7, 6, 4, 7, 5, 3, 1, 3,
};
const uint8_t kHuffmanLengths24[256] = {
    4, 4, 6, 7, 8, 9, 9, 10, 10, 11, 11, 11, 11, 11, 12, 9,
    4, 4, 5, 6, 7, 8, 8, 9, 9, 9, 10, 10, 10, 10, 10, 8,
    6, 5, 6, 7, 7, 8, 8, 9, 9, 9, 9, 10, 10, 10, 11, 7,
    7, 6, 7, 7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 7,
    8, 7, 7, 8, 8, 8, 8, 9, 9, 9, 10, 10, 10, 10, 11, 7,
    9, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 10, 7,
    9, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 10, 11, 7,
    10, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 10, 11, 11, 8,
    10, 9, 9, 9, 9, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 8,
    10, 9, 9, 9, 9, 9, 9, 10, 10, 10, 10, 10, 11, 11, 11, 8,
    11, 9, 9, 9, 9, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 8,
    11, 10, 9, 9, 9, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 8,
    11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 8,
    11, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 8,
    12, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 8,
    8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 4,
};
// Quad-value tables: 16 entries each and built with xsize 0, so each decoded value is simply the
// entry's index.
const uint16_t kQuadCodesA[16] = {
    1, 5, 4, 5, 6, 5, 4, 4, 7, 3, 6, 0, 7, 2, 3, 1,
};
const uint8_t kQuadLengthsA[16] = {
    1, 4, 4, 5, 4, 6, 5, 6, 4, 5, 5, 6, 5, 6, 6, 6,
};
// Every code here is four bits long and equals 15 minus its index.
const uint16_t kQuadCodesB[16] = {
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
};
const uint8_t kQuadLengthsB[16] = {
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
};

// The first 257 coefficients of the synthesis window (Table B.3) in units of 2^-16;
// the rest follow from its symmetry.
const int32_t kSynthesisWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038,
};

// One code list to build: `count` code/length pairs, laid out as rows of `xsize` entries; xsize 0
// means the value is the index itself.
struct CODE_LIST {
  const uint16_t* codes;
  const uint8_t* lengths;
  int count;
  int xsize;
};

// A code still to be placed: its bits are right-aligned in `code` (only the low `length` bits
// count), and `value` is what a lookup that matches it returns.
struct PENDING_CODE {
  uint32_t code;
  int length;
  uint16_t value;
};

// Builds one lookup level for the given codes (all sharing the bits already
// consumed) and returns the index of its first entry.
int BuildLevel(std::vector<MP3_HUFFMAN_ENTRY>& entries, const std::vector<PENDING_CODE>& codes, int consumed,
               int base, int& levelBits) {
  // The level is as wide as the longest remaining code part, but no wider than 8 bits; longer
  // codes spill into sub-levels.
  int longest = 0;
  for (const PENDING_CODE& c : codes) longest = std::max(longest, c.length - consumed);
  levelBits = std::min(longest, 8);
  // Indices are used instead of pointers because the recursive calls below grow `entries` and may
  // reallocate it.
  const int first = static_cast<int>(entries.size());
  // New slots start as {0, 0, 0}; a slot that no code reaches stays that way.
  entries.resize(entries.size() + (size_t(1) << levelBits), MP3_HUFFMAN_ENTRY{0, 0, 0});
  // One bucket per slot of this level, collecting the codes too long to finish here.
  std::vector<std::vector<PENDING_CODE>> deeper(size_t(1) << levelBits);
  for (const PENDING_CODE& c : codes) {
    const int remaining = c.length - consumed;
    // Drops the bits already consumed by parent levels, keeping only the low `remaining` bits.
    const uint32_t rest = c.code & ((1u << remaining) - 1);
    // A code that ends within this level fills every slot whose leading bits are its own, whatever
    // the trailing bits. Table 1 (levelBits 3) shows this: the 1-bit code 1 fills slots 4..7 with
    // length 1, the 2-bit code 1 fills slots 2 and 3, and the 3-bit codes 1 and 0 take slots 1 and
    // 0.
    if (remaining <= levelBits) {
      const int spread = levelBits - remaining;
      const uint32_t base = rest << spread;
      for (uint32_t k = 0; k < (1u << spread); ++k) {
        entries[first + base + k] = MP3_HUFFMAN_ENTRY{c.value, static_cast<uint8_t>(remaining), 0};
      }
    } else {
      // A longer code is bucketed by its next levelBits bits; those bits pick the slot that will
      // link to its sub-level.
      deeper[rest >> (remaining - levelBits)].push_back(c);
    }
  }
  // Sub-levels are built only after this level's slots exist, so each link overwrites a
  // still-empty slot.
  for (size_t slot = 0; slot < deeper.size(); ++slot) {
    if (deeper[slot].empty()) continue;
    int subBits = 0;
    // The link is stored relative to `base`, the table's root, not as an absolute index into the
    // shared storage.
    const int link = BuildLevel(entries, deeper[slot], consumed + levelBits, base, subBits) - base;
    // A link entry holds the sub-level's offset, the bits this level consumed and the sub-level's
    // width. Its third field is at least 1, because bucketed codes have remaining > levelBits,
    // while leaf entries written above keep 0 there.
    entries[first + slot] = MP3_HUFFMAN_ENTRY{static_cast<uint16_t>(link), static_cast<uint8_t>(levelBits),
                                              static_cast<uint8_t>(subBits)};
  }
  // The caller gets the absolute index of this level's first entry; the link computation above
  // turns it relative.
  return first;
}

// Appends one table's lookup entries to `storage` and returns its root width and linbits, with a
// null entry pointer that the caller fills in.
MP3_HUFFMAN_TABLE BuildTable(const CODE_LIST& list, int linbits, std::vector<MP3_HUFFMAN_ENTRY>& storage) {
  std::vector<PENDING_CODE> codes;
  for (int i = 0; i < list.count; ++i) {
    // Values are packed as (x << 4) | y with x the row. In table 7 (xsize 6), for instance, index
    // 14 gives x 2 and y 2, so value 0x22.
    const uint16_t value = list.xsize ? static_cast<uint16_t>((i / list.xsize) << 4 | (i % list.xsize))
                                      : static_cast<uint16_t>(i);
    codes.push_back(PENDING_CODE{list.codes[i], list.lengths[i], value});
  }
  int rootBits = 0;
  // The root level starts at the current end of storage, so passing storage.size() as base makes
  // all links count from this table's own first entry.
  BuildLevel(storage, codes, 0, static_cast<int>(storage.size()), rootBits);
  // The pointer stays null here because later tables can still reallocate `storage`.
  return MP3_HUFFMAN_TABLE{nullptr, static_cast<uint8_t>(rootBits), static_cast<uint8_t>(linbits)};
}

// Code and length arrays of one source table and its row width; null codes mean there is nothing
// to build.
struct TABLE_SOURCE {
  const uint16_t* codes;
  const uint8_t* lengths;
  int xsize;
};

// Indexed by table number 0..16; the entries with null codes (0, 4 and 14) get no lookup table and
// end up with a null entry pointer.
const TABLE_SOURCE kPairSources[17] = {
    {nullptr, nullptr, 0},
    {kHuffmanCodes1, kHuffmanLengths1, 2},
    {kHuffmanCodes2, kHuffmanLengths2, 3},
    {kHuffmanCodes3, kHuffmanLengths3, 3},
    {nullptr, nullptr, 0},
    {kHuffmanCodes5, kHuffmanLengths5, 4},
    {kHuffmanCodes6, kHuffmanLengths6, 4},
    {kHuffmanCodes7, kHuffmanLengths7, 6},
    {kHuffmanCodes8, kHuffmanLengths8, 6},
    {kHuffmanCodes9, kHuffmanLengths9, 6},
    {kHuffmanCodes10, kHuffmanLengths10, 8},
    {kHuffmanCodes11, kHuffmanLengths11, 8},
    {kHuffmanCodes12, kHuffmanLengths12, 8},
    {kHuffmanCodes13, kHuffmanLengths13, 16},
    {nullptr, nullptr, 0},
    {kHuffmanCodes15, kHuffmanLengths15, 16},
    {kHuffmanCodes16, kHuffmanLengths16, 16},
};

// Tables 16..23 share table 16's codes and 24..31 share table 24's; they differ in linbits.
const uint8_t kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// Holds the tables together with the Huffman storage they point into, so both live exactly as long
// as each other. None of the five build steps reads a field that another step writes, so their
// order does not affect the result.
struct BUILT_TABLES {
  MP3_TABLES tables;
  std::vector<MP3_HUFFMAN_ENTRY> storage;

  BUILT_TABLES() {
    BuildHuffman();
    BuildPowers();
    BuildWindows();
    BuildSynthesis();
    BuildQuarterPowers();
  }

  // Slots 0..31 are the pair tables and 32..33 the two quad tables.
  void BuildHuffman() {
    int starts[34];
    MP3_HUFFMAN_TABLE built[34] = {};
    // Only tables 1..16 (where a source exists), 24, 32 and 33 get their own entries; slots 17..23
    // and 25..31 stay at -1 here and are filled by the copy loop.
    for (int t = 0; t < 34; ++t) {
      TABLE_SOURCE source = t < 17 ? kPairSources[t] : TABLE_SOURCE{};
      if (t == 24) source = TABLE_SOURCE{kHuffmanCodes24, kHuffmanLengths24, 16};
      if (t == 32) source = TABLE_SOURCE{kQuadCodesA, kQuadLengthsA, 0};
      if (t == 33) source = TABLE_SOURCE{kQuadCodesB, kQuadLengthsB, 0};
      starts[t] = -1;
      if (!source.codes) continue;
      starts[t] = static_cast<int>(storage.size());
      // A pair table has xsize squared codes; table 16, for instance, has 16 x 16 = 256, matching
      // its arrays. Quad tables always have 16.
      const int count = t < 32 ? source.xsize * source.xsize : 16;
      built[t] = BuildTable(CODE_LIST{source.codes, source.lengths, count, source.xsize}, 0, storage);
    }
    // Shared tables copy both the root width and the storage start; the linbits that set them
    // apart are put in by the next loop.
    for (int t = 17; t < 32; ++t) {
      if (t == 24) continue;
      const int shared = t < 24 ? 16 : 24;
      built[t] = built[shared];
      starts[t] = starts[shared];
    }
    // The storage no longer grows, so the pointers into it are fixed now.
    for (int t = 0; t < 34; ++t) {
      // The linbits come from kLinbits for pair tables, while quad tables keep the 0 that
      // BuildTable gave them.
      MP3_HUFFMAN_TABLE table = built[t];
      table.entries = starts[t] >= 0 ? storage.data() + starts[t] : nullptr;
      if (t < 32) {
        table.linbits = kLinbits[t];
        tables.pairTables[t] = table;
      } else {
        tables.quadTables[t - 32] = table;
      }
    }
  }

  // Fills signedPower43 for i from -kLargestValue to +kLargestValue, where index kLargestValue + i
  // holds sign(i) |i|^(4/3); for example i = 8 gives 16 and i = -8 gives -16.
  void BuildPowers() {
    for (int i = 0; i <= MP3_TABLES::kLargestValue; ++i) {
      const float power = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
      tables.signedPower43[MP3_TABLES::kLargestValue + i] = power;
      tables.signedPower43[MP3_TABLES::kLargestValue - i] = -power;
    }
    // Each pair satisfies cs^2 + ca^2 = 1. For c = -0.6, the root is sqrt(1.36) = 1.166, giving cs
    // = 0.857 and ca = -0.514.
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
      const double root = std::sqrt(1.0 + c[i] * c[i]);
      tables.aliasCs[i] = static_cast<float>(1.0 / root);
      tables.aliasCa[i] = static_cast<float>(c[i] / root);
    }
    // With r = tan(p pi / 12), the two ratios r / (1 + r) and 1 / (1 + r) always add up to 1. For
    // p 0 they are 0 and 1, and for p 3 (r 1) they are 0.5 and 0.5.
    for (int p = 0; p < 7; ++p) {
      // Position 6 would need tan(pi / 2), which is unbounded, so its limit 1 and 0 is written
      // directly.
      if (p == 6) {
        tables.intensityRatio[p][0] = 1.0f;
        tables.intensityRatio[p][1] = 0.0f;
        continue;
      }
      const double ratio = std::tan(p * M_PI / 12.0);
      tables.intensityRatio[p][0] = static_cast<float>(ratio / (1.0 + ratio));
      tables.intensityRatio[p][1] = static_cast<float>(1.0 / (1.0 + ratio));
    }
  }

  void BuildWindows() {
    // Four 36-point windows, chosen by the `type` index of the loops below.
    float(&w)[4][36] = tables.window;
    for (int i = 0; i < 36; ++i) w[0][i] = static_cast<float>(std::sin(M_PI / 36 * (i + 0.5)));
    // Row 1 keeps row 0's rising half, stays at 1 for 18..23, falls along a 12-point sine for
    // 24..29 (arguments 6.5..11.5) and is zero for 30..35.
    for (int i = 0; i < 18; ++i) w[1][i] = w[0][i];
    for (int i = 18; i < 24; ++i) w[1][i] = 1.0f;
    for (int i = 24; i < 30; ++i) w[1][i] = static_cast<float>(std::sin(M_PI / 12 * (i - 18 + 0.5)));
    for (int i = 30; i < 36; ++i) w[1][i] = 0.0f;
    // Row 2 is a single 12-point sine over 0..11 and zero after it.
    for (int i = 0; i < 12; ++i) w[2][i] = static_cast<float>(std::sin(M_PI / 12 * (i + 0.5)));
    for (int i = 12; i < 36; ++i) w[2][i] = 0.0f;
    // Row 3 mirrors row 1: zero for 0..5, a rising 12-point sine for 6..11, 1 for 12..17 and row
    // 0's falling half for 18..35.
    for (int i = 0; i < 6; ++i) w[3][i] = 0.0f;
    for (int i = 6; i < 12; ++i) w[3][i] = static_cast<float>(std::sin(M_PI / 12 * (i - 6 + 0.5)));
    for (int i = 12; i < 18; ++i) w[3][i] = 1.0f;
    for (int i = 18; i < 36; ++i) w[3][i] = w[0][i];
    for (int r = 0; r < 9; ++r) {
      for (int m = 0; m < 12; ++m) {
        // cos(pi r (2m + 1) / 18) for the 9 inputs; columns 9..11 are zero padding, so each row
        // has 12 entries.
        tables.imdctNine[r][m] = m < 9 ? static_cast<float>(std::cos(M_PI * r * (2 * m + 1) / 18)) : 0.0f;
      }
    }
    for (int m = 0; m < 12; ++m) {
      // 1 / (2 cos(pi (2m + 1) / 36)) for m < 9, with columns 9..11 zero-padded.
      tables.imdctOddScale[m] = m < 9 ? static_cast<float>(1.0 / (2.0 * std::cos(M_PI * (2 * m + 1) / 36))) : 0.0f;
    }
    // Output t < 9 is c[9 + t], output 17 - t its negation; output 18 + t is
    // -c[8 - t] and output 35 - t the same, where c is the DCT-IV.
    auto scale = [](int m) { return 1.0 / (2.0 * std::cos(M_PI * (2 * m + 1) / 72)); };
    // Each row has 20 columns, and columns 18 and 19 stay zero as padding. For t = 0, the weights
    // are w[type][0] scale(9) and -w[type][18] scale(8), where scale(m) = 1 / (2 cos(pi (2m + 1) /
    // 72)).
    for (int type = 0; type < 4; ++type) {
      for (int t = 0; t < 20; ++t) {
        double firstWeight = 0.0;
        double secondWeight = 0.0;
        if (t < 9) {
          firstWeight = w[type][t] * scale(9 + t);
          secondWeight = -w[type][18 + t] * scale(8 - t);
        } else if (t < 18) {
          firstWeight = -w[type][t] * scale(26 - t);
          secondWeight = -w[type][18 + t] * scale(t - 9);
        }
        tables.longWindows[type][0][t] = static_cast<float>(firstWeight);
        tables.longWindows[type][1][t] = static_cast<float>(secondWeight);
      }
    }
    for (int r = 0; r < 9; ++r) {
      // Each scalar is broadcast to all four lanes, so one multiply weighs four subbands at once;
      // only columns 0..4 of imdctNine are broadcast here.
      for (int m = 0; m < 5; ++m) tables.imdctNineLanes[r][m] = SplatVec4(tables.imdctNine[r][m]);
    }
    for (int m = 0; m < 9; ++m) tables.imdctOddScaleLanes[m] = SplatVec4(tables.imdctOddScale[m]);
    for (int type = 0; type < 4; ++type) {
      for (int half = 0; half < 2; ++half) {
        for (int t = 0; t < 18; ++t) tables.longWindowLanes[type][half][t] = SplatVec4(tables.longWindows[type][half][t]);
      }
    }
    // Short: outputs 0..2 and 6..8 determine the rest (y[5-i] = -y[i], y[17-i] = y[i]).
    for (int j = 0; j < 6; ++j) {
      // Column j maps to output i = 0, 1, 2 for j < 3 and to i = 6, 7, 8 otherwise; j = 3, for
      // instance, is output 6.
      const int i = j < 3 ? j : j + 3;
      for (int k = 0; k < 6; ++k) {
        // cos(pi (2i + 7)(2k + 1) / 24) over the six inputs k.
        tables.imdctShort[k][j] = static_cast<float>(std::cos(M_PI / 24 * (2 * i + 7) * (2 * k + 1)));
      }
    }
  }

  void BuildQuarterPowers() {
    for (int i = 0; i < MP3_TABLES::kQuarterPowerCount; ++i) {
      // quarterPowers[i] = 2^((i - kQuarterPowerBase) / 4); the entry four above the base holds
      // 2.0 and the one four below holds 0.5.
      tables.quarterPowers[i] = static_cast<float>(std::exp2((i - MP3_TABLES::kQuarterPowerBase) * 0.25));
    }
  }

  void BuildSynthesis() {
    int index = 0;
    // One set of constants per halving level, n = 64, 32, 16, 8, 4, with 16, 8, 4, 2 and 1 entries
    // (31 in all). This matches DCT<32>, which reads constants[0..15] first and hands constants +
    // 16 to both halves of the next level.
    for (int n = 64; n >= 4; n /= 2) {
      for (int k = 1; k < n / 2; k += 2) {
        tables.dctConstants[index++] = static_cast<float>(1.0 / (2.0 * std::cos(k * M_PI / n)));
      }
    }
    // The 257 stored coefficients are scaled from units of 2^-16; the rest of entries 257..511
    // comes from the mirror loop.
    for (int i = 0; i <= 256; ++i) tables.synthesisWindow[i] = kSynthesisWindowHalf[i] / 65536.0f;
    // window[512 - i] is -window[i], except where i is a multiple of 64, which keeps its sign: i =
    // 1 gives window[511] = -window[1], but i = 64 gives window[448] = window[64].
    for (int i = 1; i < 256; ++i) {
      const float value = tables.synthesisWindow[i];
      tables.synthesisWindow[512 - i] = i % 64 == 0 ? value : -value;
    }
    const float* d = tables.synthesisWindow;
    // For each group i of 64 window coefficients, row 0 holds d[64i + j], and rows 1, 2 and 3 hold
    // the negated d[64i + 32 + j], d[64i + 16 + j] and d[64i + 48 + j]. WindowNewestSlot pairs
    // these rows with the even-forward, odd-reversed, even-reversed and odd-forward history reads.
    // The 32768 factor puts the PCM scaling into the window, and the highest index read is 64 * 7
    // + 63 = 511.
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 16; ++j) {
        tables.synthesisFolded[i][0][j] = 32768.0f * d[64 * i + j];
        tables.synthesisFolded[i][1][j] = -32768.0f * d[64 * i + 32 + j];
        tables.synthesisFolded[i][2][j] = -32768.0f * d[64 * i + 16 + j];
        tables.synthesisFolded[i][3][j] = -32768.0f * d[64 * i + 48 + j];
      }
    }
  }
};

}  // namespace

// The function-local static is built on the first call; C++ makes that initialisation happen once
// even with concurrent callers, and the returned reference stays valid for the rest of the
// program.
const MP3_TABLES& Mp3Tables() {
  static const BUILT_TABLES built;
  return built.tables;
}

// Nine rows of band edges. Each row has 23 long edges from 0 to 576 and 14 short edges from 0 to
// 192, so band b spans [edge b, edge b + 1). That gives 22 long and 13 short bands, the sizes of
// MP3_SCALE_FACTORS' arrays, and 192 is a third of the 576 lines.
const MP3_BAND_TABLE kMp3Bands[9] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// 22 entries, the same count as MP3_SCALE_FACTORS::longBands.
const uint8_t kMp3Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Two rows of 16 values each.
const uint8_t kMp3ScaleFactorLengths[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                               {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// Six groups of three rows, each row holding four counts.
const uint8_t kMp3LsfBandCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},      {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
