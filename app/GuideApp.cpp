#include "app/GuideApp.h"
