#include "xt/not_built.h"

SPADM_NOT_BUILT(spadm_cmd_clrzeplog)
SPADM_NOT_BUILT(spadm_cmd_getzeplog)
SPADM_NOT_BUILT(spadm_cmd_getsel)
