#include "pellorin/pellorin_title.h"

const TITLE_RECORD PellorinTitle = {
    "Pellorin",
    1,
    {2550, 6875, 6900},
};
