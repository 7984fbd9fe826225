// The outline of a selected prim: one box around every mesh at or below it, drawn over the scene.
import { Box3, Box3Helper, Color, Mesh, type LineBasicMaterial, type Object3D } from "three";
import { isAtOrBelow, meshPrimPath } from "./meshPrimPath";

export const OUTLINE_COLOUR = 0x34d399;

/** The union of the world boxes of the meshes the prim holds (hidden meshes count as none). */
export function primBox(root: Object3D, prim: string): Box3 {
  const box = new Box3();
  root.updateWorldMatrix(true, true);
  root.traverseVisible((object) => {
    if (!(object instanceof Mesh)) return;
    const path = meshPrimPath(object);
    if (path !== null && isAtOrBelow(path, prim)) box.union(new Box3().setFromObject(object));
  });
  return box;
}

export function createOutline(root: Object3D, prim: string): Box3Helper {
  const box = primBox(root, prim);
  const helper = new Box3Helper(box, new Color(OUTLINE_COLOUR));
  const material = helper.material as LineBasicMaterial;
  material.depthTest = false;
  material.transparent = true;
  material.opacity = 0.85;
  helper.renderOrder = 1000;
  helper.visible = !box.isEmpty();
  return helper;
}

export function disposeOutline(helper: Box3Helper): void {
  helper.removeFromParent();
  helper.geometry.dispose();
  (helper.material as LineBasicMaterial).dispose();
}
