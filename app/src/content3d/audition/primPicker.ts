// Picking and selecting a model's parts by USD prim path: a click casts a ray against the visible
// meshes that carry a path, and a selection is outlined by one box around its visible objects.
import {
  Box3,
  Box3Helper,
  Color,
  Raycaster,
  Vector2,
  type Camera,
  type Mesh,
  type Object3D,
  type Scene,
  type SkinnedMesh,
} from "three";
import { listenForClicks } from "../pointerClick";
import { primPathOf } from "./primPath";

const OUTLINE_COLOUR = 0x34d399;

function isVisible(object: Object3D): boolean {
  for (let current: Object3D | null = object; current; current = current.parent) {
    if (!current.visible) return false;
  }
  return true;
}

/** Objects by prim path, each path mapping to its top objects only. */
export function indexByPrimPath(root: Object3D): Map<string, Object3D[]> {
  const index = new Map<string, Object3D[]>();
  root.traverse((object) => {
    const path = primPathOf(object);
    if (path === null || (object.parent && primPathOf(object.parent) === path)) return;
    const list = index.get(path) ?? [];
    list.push(object);
    index.set(path, list);
  });
  return index;
}

/** The objects under `path`, or when it has none, every object under a path below it. */
export function objectsForPath(index: Map<string, Object3D[]>, path: string): Object3D[] {
  const own = index.get(path);
  if (own) return own;
  const prefix = path.endsWith("/") ? path : `${path}/`;
  return [...index].filter(([key]) => key.startsWith(prefix)).flatMap(([, objects]) => objects);
}

export interface PrimPicker {
  select(path: string | null): void;
  /** The box around the visible selected objects, recomputed now. */
  selectionBox(): Box3;
  /** Recomputes the outline; called every frame. */
  update(): void;
  dispose(): void;
}

export function primPicker(
  canvas: HTMLCanvasElement,
  scene: Scene,
  model: Object3D,
  camera: Camera,
  onPick: ((path: string | null) => void) | null,
): PrimPicker {
  const index = indexByPrimPath(model);
  const pickable: Mesh[] = [];
  model.traverse((object) => {
    if ((object as Mesh).isMesh && primPathOf(object) !== null) pickable.push(object as Mesh);
  });
  let selected: Object3D[] = [];
  const box = new Box3();
  const outline = new Box3Helper(box, new Color(OUTLINE_COLOUR));
  const material = outline.material as { depthTest: boolean; transparent: boolean; opacity: number };
  material.depthTest = false;
  material.transparent = true;
  material.opacity = 0.85;
  outline.renderOrder = 1000;
  outline.visible = false;
  scene.add(outline);

  const raycaster = new Raycaster();
  const stopListening = onPick
    ? listenForClicks(canvas, ({ ndcX, ndcY }) => {
        scene.updateMatrixWorld(true);
        const targets = pickable.filter(isVisible);
        for (const mesh of targets) {
          if ((mesh as SkinnedMesh).isSkinnedMesh) (mesh as SkinnedMesh).computeBoundingBox();
          if ((mesh as SkinnedMesh).isSkinnedMesh) (mesh as SkinnedMesh).computeBoundingSphere();
        }
        raycaster.setFromCamera(new Vector2(ndcX, ndcY), camera);
        const [hit] = raycaster.intersectObjects(targets, false);
        onPick(hit ? primPathOf(hit.object) : null);
      })
    : () => {};

  const selectionBox = () => {
    const union = new Box3();
    for (const object of selected) {
      if (!isVisible(object)) continue;
      object.updateWorldMatrix(true, true);
      union.union(new Box3().setFromObject(object));
    }
    return union;
  };

  return {
    select(path) {
      selected = path === null ? [] : objectsForPath(index, path);
    },
    selectionBox,
    update() {
      box.copy(selectionBox());
      outline.visible = !box.isEmpty();
    },
    dispose() {
      stopListening();
      scene.remove(outline);
      outline.geometry.dispose();
      (outline.material as { dispose(): void }).dispose();
    },
  };
}
