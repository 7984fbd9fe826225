// The preview as the motion editor's viewport: the objects it offers (identities, signatures the
// agent accepts, a character's facial controls and rig), posing, projection, picking, handle drags,
// the panel's commands, and the page that serves them.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import {
  BONE_LIST_LIMIT,
  inspectRig,
  MORPH_LIST_LIMIT,
  motionSceneTargets,
  RIG_DEPTH_LIMIT,
  RIG_OBJECT_LIMIT,
} from "../preview/motion-scene.ts";
import {
  dragCamera,
  dragTransform,
  filmCamera,
  layoutTargets,
  panelControls,
  pickAt,
  poseTargets,
  project,
  rotate,
  sameData,
  shotCamera,
  targetListAnswers,
  VIEW_CAMERA,
} from "../preview/motion-view.js";
import { sceneFromJsx } from "../preview/scene.ts";
import { agentForFile } from "./helpers.ts";

const agent = agentForFile();

const VISEMES = ["A", "B", "C", "D", "E", "F", "G", "H", "X"].map((shape) => `viseme_${shape}`);
const SCENE = `export default function App() {
  return (
    <group name="Stage">
      <mesh name="Cube" motionId="cube" position={[0, 1.2, -1]} rotation={[1.5707963267948966, 0, 0]}>
        <boxGeometry />
      </mesh>
      <mesh name="Ada" morphs={${JSON.stringify([...VISEMES, "jawOpen", "eyeBlinkLeft"])}} bones={["Hips", "Spine", "Hand", "Hand"]} scale={2} opacity={0.5} />
      <mesh name="Twin" motionId="twin" position={[1, 1, -1]} />
      <mesh name="Twin" motionId="twin" position={[-1, 1, -1]} />
    </group>
  );
}
`;

const targetsOf = (code: string) => motionSceneTargets(sceneFromJsx("App.jsx", code), code);
const close = (actual: readonly number[], expected: readonly number[]) =>
  actual.every((value, i) => Math.abs(value - expected[i]) < 1e-9);

describe("the objects offered to the motion editor", () => {
  test("identities, parents, transforms, a character's controls and bones", () => {
    const [stage, cube, ada, twin] = targetsOf(SCENE);
    assert.equal(stage.target, undefined);
    assert.equal(stage.opacity, null, "a group is not a mesh");
    assert.deepEqual([cube.target, cube.name, cube.parent], ["cube", "Cube", stage.id]);
    assert.ok(close(cube.quaternion, [Math.SQRT1_2, 0, 0, Math.SQRT1_2]), "90° about X");
    assert.equal(ada.target, undefined, "not animated yet");
    assert.deepEqual(ada.scale, [2, 2, 2]);
    assert.equal(ada.opacity, 0.5);
    assert.deepEqual(Object.keys(ada.morphs), [...VISEMES, "jawOpen", "eyeBlinkLeft"]);
    assert.equal(ada.morphCount, 11);
    assert.deepEqual(Object.keys(ada.bones), ["Hips", "Spine"]);
    assert.deepEqual([ada.boneCount, ada.ambiguousBones, ada.bonesTruncated], [4, ["Hand"], false]);
    assert.equal(twin.target, "twin");
  });

  test("facial controls beyond the list are still counted", () => {
    const names = Array.from({ length: MORPH_LIST_LIMIT + 5 }, (_, i) => `shape_${i}`);
    const [face] = targetsOf(`<mesh name="Face" morphs={${JSON.stringify(names)}} />`);
    assert.equal(Object.keys(face.morphs).length, MORPH_LIST_LIMIT);
    assert.equal(face.morphCount, MORPH_LIST_LIMIT + 5);
  });

  const many = (count: number) => Array.from({ length: count }, (_, i) => `bone-${i}`);
  const rigCases: [string, string[], boolean, { listed: number; truncated: boolean }][] = [
    [
      "over 512 unique bones list the first 512",
      many(600),
      false,
      { listed: BONE_LIST_LIMIT, truncated: false },
    ],
    [
      "a chain at the depth limit is inspected",
      many(RIG_DEPTH_LIMIT),
      true,
      { listed: RIG_DEPTH_LIMIT, truncated: false },
    ],
    ["a chain one level deeper is not", many(RIG_DEPTH_LIMIT + 1), true, { listed: 0, truncated: true }],
    [
      "a flat rig beyond the object limit is not",
      many(RIG_OBJECT_LIMIT + 1),
      false,
      { listed: 0, truncated: true },
    ],
  ];
  for (const [name, bones, chain, expected] of rigCases) {
    test(name, () => {
      const rig = inspectRig(bones, chain);
      assert.equal(Object.keys(rig.bones).length, expected.listed);
      assert.equal(rig.bonesTruncated, expected.truncated);
      assert.equal(rig.boneCount, bones.length);
    });
  }

  test("a chain of bones is read from the scene file", () => {
    const [rig] = targetsOf(`<mesh name="Rig" boneChain bones={${JSON.stringify(many(200))}} />`);
    assert.deepEqual([rig.bonesTruncated, Object.keys(rig.bones).length], [true, 0]);
  });

  test("the agent binds an object by the source and signature the preview offers", async () => {
    const created = await agent.call("POST", "/projects", { name: "Bind", template: "react-xr-developer" });
    const id = created.body.id as string;
    const file = join(agent.projectsDir, id, "App.jsx");
    await writeFile(file, SCENE);
    const ada = targetsOf(SCENE).find((target) => target.name === "Ada")!;
    const bound = await agent.call("POST", `/projects/${id}/authoring/bind`, {
      source: ada.source,
      signature: ada.signature,
    });
    assert.equal(bound.status, 200);
    const after = targetsOf(await readFile(file, "utf8")).find((target) => target.name === "Ada")!;
    assert.equal(after.target, bound.body.id);
    assert.notEqual(after.signature, ada.signature, "the tag changed, so an old pick no longer binds");
    const again = await agent.call("POST", `/projects/${id}/authoring/bind`, {
      source: ada.source,
      signature: ada.signature,
    });
    assert.equal(again.status, 409);
  });

  test("the preview serves the objects, its scripts and a page that loads them", async () => {
    const created = await agent.call("POST", "/projects", { name: "Served", template: "react-xr-developer" });
    const id = created.body.id as string;
    await writeFile(join(agent.projectsDir, id, "App.jsx"), SCENE);
    const url = (await agent.call("POST", `/projects/${id}/preview`, {})).body.url as string;
    const scene = await (await fetch(`${url}__quillmoor/motion-scene.json`)).json();
    assert.deepEqual(
      scene.targets.map((target: { target?: string }) => target.target),
      [undefined, "cube", undefined, "twin", "twin"],
    );
    assert.match(await (await fetch(url)).text(), /__quillmoor\/motion-edit\.js/);
    assert.match(await (await fetch(`${url}__quillmoor/motion-edit.js`)).text(), /motion-transform-commit/);
    assert.match(
      await (await fetch(`${url}__quillmoor/motion-view.js`)).text(),
      /export function poseTargets/,
    );
    await agent.call("DELETE", `/projects/${id}/preview`);
  });
});

describe("the motion view", () => {
  const [, cube, ada, twin, twin2] = targetsOf(SCENE);

  test("an unchanged object list is answered with its revision alone", () => {
    const answers = targetListAnswers("load");
    const moved = [{ ...cube, position: [0, 5, 0] }, ada];
    const steps: [unknown[], unknown, object][] = [
      [[cube, ada], undefined, { targets: [cube, ada], revision: "load-1" }],
      [[cube, ada], undefined, { targets: [cube, ada], revision: "load-1" }],
      [[structuredClone(cube), ada], "load-1", { revision: "load-1" }],
      [moved, "load-1", { targets: moved, revision: "load-2" }],
      [moved, "other-2", { targets: moved, revision: "load-2" }],
      [moved, "load-2", { revision: "load-2" }],
    ];
    for (const [targets, known, fields] of steps) assert.deepEqual(answers(targets, known).fields, fields);
    assert.equal(targetListAnswers("next")([cube], "load-1").fields.revision, "next-1");
  });

  test("data compares by value", () => {
    const cases: [unknown, unknown, boolean][] = [
      [{ a: [1, { b: null }] }, { a: [1, { b: null }] }, true],
      [[Number.NaN], [Number.NaN], true],
      [{ a: 1 }, { a: 1, b: undefined }, false],
      [{ a: undefined }, { b: undefined }, false],
      [[1], { 0: 1 }, false],
      [[0, [1]], [0, [2]], false],
    ];
    for (const [a, b, same] of cases) assert.equal(sameData(a, b), same, JSON.stringify([a, b]));
  });

  test("samples pose every object of the identity; bad values and unknown controls are ignored", () => {
    const posed = poseTargets(
      [cube, ada, twin, twin2],
      [
        { target: "twin", property: "position", value: [0, 2, -1] },
        { target: "cube", property: "scale", value: [1, Number.NaN, 1] },
        { target: "cube", property: "quaternion", value: [0, 0, 0] },
        { target: "cube", property: "opacity", value: 0.25 },
        { target: "cube", property: "morph:jawOpen", value: 1 },
        { target: "nobody", property: "position", value: [9, 9, 9] },
        null,
      ],
    );
    assert.deepEqual(
      [posed[2].position, posed[3].position],
      [
        [0, 2, -1],
        [0, 2, -1],
      ],
    );
    assert.deepEqual(posed[0].scale, [1, 1, 1]);
    assert.ok(close(posed[0].quaternion, cube.quaternion));
    assert.equal(posed[0].opacity, 0.25);
    assert.deepEqual(posed[0].morphs, {});
    assert.deepEqual(twin.position, [1, 1, -1], "the offered objects are not changed");
  });

  test("a character's mouth shape and bone are posed by name", () => {
    const [posed] = poseTargets(
      [{ ...ada, target: "ada" }],
      [
        { target: "ada", property: "morph:viseme_B", value: 0.7 },
        { target: "ada", property: "bone:Spine", value: [0, 0, Math.SQRT1_2, Math.SQRT1_2] },
        { target: "ada", property: "bone:Hand", value: [0, 0, 0, 1] },
      ],
    );
    assert.equal(posed.morphs.viseme_B, 0.7);
    assert.deepEqual(posed.bones.Spine, [0, 0, Math.SQRT1_2, Math.SQRT1_2]);
    assert.equal(posed.bones.Hand, undefined, "an ambiguous bone cannot be posed");
  });

  test("projection, layout and picking: the nearest object under the pointer wins", () => {
    const centre = project(VIEW_CAMERA, 800, 600, [0, 1.2, -5])!;
    assert.ok(close([centre.x, centre.y], [400, 300]));
    assert.equal(project(VIEW_CAMERA, 800, 600, [0, 1.2, 4]), null, "behind the camera");
    const far = { ...cube, id: "far", position: [0, 1.2, -4] as [number, number, number] };
    const nearer = { ...cube, id: "near", position: [0, 1.2, 0] as [number, number, number] };
    const boxes = layoutTargets([nearer, far], VIEW_CAMERA, 800, 600);
    assert.deepEqual(
      boxes.map((box) => box.object.id),
      ["far", "near"],
    );
    assert.equal(pickAt(boxes, 400, 300)?.object.id, "near");
    assert.equal(pickAt(boxes, 5, 5), null);
  });

  const pose = { position: [0, 1, 0], quaternion: [0, 0, 0, 1], scale: [1, 2, 1] };
  const dragCases: [string, string, number, number, typeof pose][] = [
    [
      "move follows the pointer at the object's depth",
      "translate",
      50,
      -100,
      { ...pose, position: [0.5, 2, 0] },
    ],
    ["scale grows evenly", "scale", 50, 0, { ...pose, scale: [1.5, 3, 1.5] }],
    ["scale never reaches zero", "scale", -500, 0, { ...pose, scale: [0.05, 0.1, 0.05] }],
    [
      "rotate turns about the view axis",
      "rotate",
      -50 * Math.PI,
      0,
      { ...pose, quaternion: [0, 0, Math.SQRT1_2, Math.SQRT1_2] },
    ],
  ];
  for (const [name, mode, dx, dy, expected] of dragCases) {
    test(name, () => {
      const next = dragTransform(mode, pose, dx, dy, 100);
      for (const key of ["position", "quaternion", "scale"] as const)
        assert.ok(close(next[key], expected[key]), key);
    });
  }

  test("shot cameras: the ending view falls back to the opening one; handles move and turn them", () => {
    const shot = { position: [0, 1, 3], quaternion: [0, 0, 0, 1], fov: 40, near: 0.1, far: 50 };
    assert.deepEqual(shotCamera(shot, "end"), shotCamera(shot, "start"));
    const ending = { ...shot, end: { position: [1, 1, 3], quaternion: [0, 1, 0, 0], fov: 30 } };
    assert.deepEqual(shotCamera(ending, "end"), {
      position: [1, 1, 3],
      quaternion: [0, 1, 0, 0],
      fov: 30,
      near: 0.1,
      far: 50,
    });
    assert.deepEqual(dragCamera("translate", shot, 100, 50).position, [1, 0.5, 3]);
    const turned = dragCamera("rotate", shot, -100 * Math.PI, 0);
    assert.ok(close(rotate(turned.quaternion, [0, 0, -1]), [-1, 0, 0]), "a quarter turn to the left");
    // A film frame looks through the shot at that frame, and through the preview's own view without one.
    assert.deepEqual(filmCamera(ending), shotCamera(ending, "start"));
    for (const broken of [
      undefined,
      null,
      "shot",
      { ...shot, position: [0, 1] },
      { ...shot, quaternion: [0, 0, NaN, 1] },
    ])
      assert.equal(filmCamera(broken), null, JSON.stringify(broken));
  });

  test("the panel's key command carries the state it was made at", () => {
    const info = {
      generation: 7,
      property: "position",
      interpolation: "hold",
      keyed: false,
      target: "cube",
      frame: 12,
      playing: false,
    };
    const selected = { ...cube, position: [1, 2, 3] as [number, number, number] };
    const controls = panelControls(info, selected, VIEW_CAMERA);
    const key = controls.find((item) => item.label === "Add position key");
    assert.deepEqual(key?.control, {
      action: "key",
      generation: 7,
      target: "cube",
      frame: 12,
      property: "position",
      value: [1, 2, 3],
      interpolation: "hold",
    });
    assert.deepEqual(
      panelControls({ ...info, target: undefined }, undefined, VIEW_CAMERA).map((item) => item.label),
      ["Previous shot", "Step back", "Play", "Step forward", "Next shot", "Capture shot", "Undo", "Save"],
    );
  });
});
