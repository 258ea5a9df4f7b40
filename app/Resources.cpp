// The program's resources: its icon, drawn for panelconv.
#include "panelconv-256.png.h"
#include "panelconv-48.png.h"
#include "vcl/Forms.h"

static const TIconResource LargeIcon(Icon256);
static const TIconResource SmallIcon(Icon48);
