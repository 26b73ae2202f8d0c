// Compiles every interface header of the demo system on its own, so that each one
// stays self-contained.
#include "demosystem/BaseObjC.h"
#include "demosystem/ChunkReaderC.h"
#include "demosystem/ChunkWriterC.h"
#include "demosystem/ClassDescC.h"
#include "demosystem/ClassFactoryC.h"
#include "demosystem/ClassIdentC.h"
#include "demosystem/DeviceIfaceC.h"
#include "demosystem/EditableObjC.h"
#include "demosystem/FamilyIdentC.h"
#include "demosystem/UndoLogC.h"
