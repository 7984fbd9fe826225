// Which prim a click hits: a ray from the camera against the meshes named by prim paths.
import { InstancedMesh, Mesh, Raycaster, Vector2, type Camera, type Object3D } from "three";
import { meshPrimPath } from "./meshPrimPath";

/** The hit prim path, null for empty space, or undefined when the hit cannot be told apart. */
export function pickPrim(
  root: Object3D,
  camera: Camera,
  ndcX: number,
  ndcY: number,
): string | null | undefined {
  const targets: Object3D[] = [];
  root.traverseVisible((object) => {
    if (object instanceof Mesh && meshPrimPath(object) !== null) targets.push(object);
  });
  const raycaster = new Raycaster();
  raycaster.setFromCamera(new Vector2(ndcX, ndcY), camera);
  const [first] = raycaster.intersectObjects(targets, false);
  if (!first) return null;
  // One instanced mesh draws many prims; its instances cannot be told apart.
  if (first.object instanceof InstancedMesh) return undefined;
  return meshPrimPath(first.object);
}
