#pragma once
// The model banks other than the levels: the five riders of a title, the
// slalom gates, the pick-ups and tokens, and the medals.
#include <string>
#include <vector>

#include "tools/datagen/title.h"
#include "tools/file_writer/model_bank_writer.h"

struct NAMED_BANK {
  std::string path;  // relative to the data set, e.g. "ski/ski01.3df"
  MODEL_BANK_WRITER bank;
  std::string model;  // the name the game binds in it
};

// Rider n (0 to 4) of the title: a skier or a snowboarder, a jointed figure
// under "SBDER" whose node tracks hold every range of the animation table
// (rider_bank.cpp).
MODEL_BANK_WRITER RiderBank(TITLE title, int rider);
// Every bank of this file for a title, with the model name the game looks
// up in each.
std::vector<NAMED_BANK> ObjectBanks(TITLE title);
