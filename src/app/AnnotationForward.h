// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Forward declarations of the annotation records (defined in src/annotation/)
// and the per-mode names the shared state uses for them.

struct AnnotationObject;
struct AnnotationPenPos;
struct AnnotationSelectMove;
struct WBAnnotationObject;
struct OverlayBox;

using MyVMObj = AnnotationObject;
using MySSObj = AnnotationObject;
using MyWBObj = WBAnnotationObject;
using MyVMPenPos = AnnotationPenPos;
using MySSPenPos = AnnotationPenPos;
using MyWBPenPos = AnnotationPenPos;
using MyVMObjSelectMove = AnnotationSelectMove;
using MySSObjSelectMove = AnnotationSelectMove;
using MyPaintObj = OverlayBox;
using MySSPaintObj = OverlayBox;
