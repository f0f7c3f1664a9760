#include "app/ShellViewModel.h"
