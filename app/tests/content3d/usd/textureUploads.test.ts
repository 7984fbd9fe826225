import {
  BoxGeometry,
  Mesh,
  MeshBasicMaterial,
  MeshStandardMaterial,
  Scene,
  Texture,
  WebGLRenderTarget,
} from "three";
import { describe, expect, it } from "vitest";
import { textureUploads, uploadBudgetMs } from "../../../src/content3d/usd/textureUploads";

const picture = (name: string) => {
  const texture = new Texture({ width: 4, height: 4 });
  texture.name = name;
  texture.needsUpdate = true;
  return texture;
};

/** Uploads on a fake clock where each upload takes `costMs`; answers the names uploaded per call. */
function harness(scene: Scene, costMs = 1) {
  let time = 0;
  const uploaded: string[] = [];
  const uploads = textureUploads(
    scene,
    (texture) => {
      time += costMs;
      uploaded.push(texture.name);
    },
    () => time,
  );
  const call = () => {
    const before = uploaded.length;
    const any = uploads.uploadSome();
    return { any, names: uploaded.slice(before) };
  };
  return { uploads, call };
}

describe("textureUploads", () => {
  it("uploads each new picture of the scene once, and again only after it changes", () => {
    const scene = new Scene();
    const shared = picture("shared");
    const map = picture("map");
    const standard = new MeshStandardMaterial({ map, normalMap: shared });
    scene.add(new Mesh(new BoxGeometry(), [standard, new MeshBasicMaterial({ map: shared })]));
    const { uploads, call } = harness(scene);

    expect(call()).toEqual({ any: false, names: [] }); // nothing is looked for until told
    uploads.changed();
    expect(call().names.sort()).toEqual(["map", "shared"]);
    expect(call()).toEqual({ any: false, names: [] });

    uploads.changed();
    expect(call()).toEqual({ any: false, names: [] }); // the same versions are not offered again
    map.needsUpdate = true;
    uploads.changed();
    expect(call().names).toEqual(["map"]);
  });

  it("takes a scene's environment and background, and leaves out what has no picture yet", () => {
    const scene = new Scene();
    scene.environment = picture("environment");
    scene.background = picture("background");
    const blank = new Texture();
    blank.name = "blank"; // version 0: nothing to upload
    const target = new WebGLRenderTarget(4, 4);
    target.texture.name = "drawn";
    target.texture.needsUpdate = true;
    scene.add(
      new Mesh(new BoxGeometry(), new MeshStandardMaterial({ map: blank, emissiveMap: target.texture })),
    );
    const { uploads, call } = harness(scene);
    uploads.changed();
    expect(call().names.sort()).toEqual(["background", "environment"]);
  });

  it("stops a task once its budget is spent, always uploading at least one picture", () => {
    const scene = new Scene();
    const names = ["a", "b", "c", "d", "e"];
    for (const name of names)
      scene.add(new Mesh(new BoxGeometry(), new MeshBasicMaterial({ map: picture(name) })));

    const slow = harness(scene, uploadBudgetMs * 2);
    slow.uploads.changed();
    const perTask = names.map(() => slow.call().names.length);
    expect(perTask).toEqual([1, 1, 1, 1, 1]);
    expect(slow.call().any).toBe(false);

    const quick = harness(scene, uploadBudgetMs / 2 + 0.5);
    quick.uploads.changed();
    expect(quick.call().names).toHaveLength(2);
    expect(quick.call().names).toHaveLength(2);
    expect(quick.call().names).toHaveLength(1);
  });

  it("counts a picture as offered when its upload fails, for the frame to upload it", () => {
    const scene = new Scene();
    scene.add(new Mesh(new BoxGeometry(), new MeshBasicMaterial({ map: picture("broken") })));
    let tries = 0;
    const uploads = textureUploads(scene, () => {
      tries++;
      throw new Error("context lost");
    });
    uploads.changed();
    expect(uploads.uploadSome()).toBe(true);
    uploads.changed();
    expect(uploads.uploadSome()).toBe(false);
    expect(tries).toBe(1);
  });
});
