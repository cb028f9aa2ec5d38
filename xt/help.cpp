#include "xt/not_built.h"

SPADM_NOT_BUILT(spadm_cmd_help)
