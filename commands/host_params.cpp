#include "xt/not_built.h"

SPADM_NOT_BUILT(spadm_cmd_getzeptime)
SPADM_NOT_BUILT(spadm_cmd_setzep)
SPADM_NOT_BUILT(spadm_cmd_setzeptime)
