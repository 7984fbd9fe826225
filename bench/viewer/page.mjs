// The page side of the viewer benchmark: bytes already in memory to the first frame drawn, with
// the asset-viewer module and with three.js's loader and renderer, each in a fresh canvas. A frame
// counts as drawn once one of its pixels has been read back.
import { instantiateAssetViewer } from "./wasm/quillmoor_asset_viewer.js";
import * as THREE from "three";
import { STLLoader } from "./three/examples/jsm/loaders/STLLoader.js";
import { OBJLoader } from "./three/examples/jsm/loaders/OBJLoader.js";
import { PCDLoader } from "./three/examples/jsm/loaders/PCDLoader.js";

const { Viewer } = await instantiateAssetViewer(
  await WebAssembly.compileStreaming(fetch("./wasm/quillmoor_asset_viewer.wasm")),
);

const width = 1024;
const height = 768;

function freshCanvas() {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  document.body.replaceChildren(canvas);
  return canvas;
}

function finish(gl) {
  const pixel = new Uint8Array(4);
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  return pixel;
}

function loseContext(canvas) {
  canvas.getContext("webgl2")?.getExtension("WEBGL_lose_context")?.loseContext();
}

function ours(name, bytes) {
  const canvas = freshCanvas();
  const start = performance.now();
  const viewer = new Viewer(canvas);
  viewer.load(name, [[name, bytes]]);
  viewer.render(width, height);
  finish(canvas.getContext("webgl2"));
  const ms = performance.now() - start;
  const triangles = viewer.triangles();
  viewer.free();
  loseContext(canvas);
  return { ms, triangles };
}

// three.js's parse for each kind, from the same bytes.
const threeParsers = {
  stl: (bytes) => new THREE.Mesh(new STLLoader().parse(bytes.buffer), new THREE.MeshStandardMaterial()),
  obj: (bytes) => new OBJLoader().parse(new TextDecoder().decode(bytes)),
  pcd: (bytes) => new PCDLoader().parse(bytes.buffer),
};

// The same scene as the module draws: the model, two directional lights and an ambient light,
// and a camera framing the model's box.
function three(kind, bytes) {
  const canvas = freshCanvas();
  const start = performance.now();
  const renderer = new THREE.WebGLRenderer({ canvas });
  renderer.setSize(width, height, false);
  const scene = new THREE.Scene();
  const model = threeParsers[kind](bytes);
  scene.add(model);
  const key = new THREE.DirectionalLight(0xffffff, 2.2);
  key.position.set(0.6, 1.0, 0.8);
  const fill = new THREE.DirectionalLight(0xffffff, 0.7);
  fill.position.set(-0.8, 0.3, -0.6);
  scene.add(key, fill, new THREE.AmbientLight(0xffffff, 0.6));
  const box = new THREE.Box3().setFromObject(model);
  const centre = box.getCenter(new THREE.Vector3());
  const distance = Math.max(box.getSize(new THREE.Vector3()).length(), 0.001) * 1.25;
  const camera = new THREE.PerspectiveCamera(40, width / height, distance * 0.01, distance * 100);
  camera.position.set(
    centre.x + distance * Math.sin(0.6) * Math.cos(0.35),
    centre.y + distance * Math.sin(0.35),
    centre.z + distance * Math.cos(0.6) * Math.cos(0.35),
  );
  camera.lookAt(centre);
  renderer.render(scene, camera);
  finish(renderer.getContext());
  const ms = performance.now() - start;
  let triangles = 0;
  model.traverse((object) => {
    if (object.isMesh) triangles += object.geometry.attributes.position.count / 3;
  });
  renderer.dispose();
  renderer.forceContextLoss();
  return { ms, triangles };
}

/** Times `runs` first frames of the file at `path` with each side, after one untimed frame each. */
window.benchFirstFrame = async (kind, path, runs) => {
  const bytes = new Uint8Array(await (await fetch(path)).arrayBuffer());
  const name = path.split("/").pop();
  const result = { bytes: bytes.length, ours: [], three: [] };
  for (const [side, draw] of [
    ["ours", () => ours(name, bytes)],
    ["three", () => three(kind, bytes)],
  ]) {
    try {
      result[`${side}Triangles`] = draw().triangles;
      for (let i = 0; i < runs; ++i) result[side].push(draw().ms);
    } catch (error) {
      result[`${side}Error`] = String(error?.message ?? error);
    }
  }
  return result;
};

window.benchReady = true;
