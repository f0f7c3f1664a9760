#include "app/UpdateCheckSource.h"
