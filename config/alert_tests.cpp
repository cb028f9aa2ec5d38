#include "xt/not_built.h"

SPADM_NOT_BUILT(spadm_cmd_testalphapage)
SPADM_NOT_BUILT(spadm_cmd_testemail)
SPADM_NOT_BUILT(spadm_cmd_testnumpage)
SPADM_NOT_BUILT(spadm_cmd_testtrap)
