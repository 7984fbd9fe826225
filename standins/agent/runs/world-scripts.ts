// Runs about splat worlds: one that generates a world (with a floor to walk on), and the run the
// worlds menu asks for to make the app use a world.
import { Document, NodeIO } from "@gltf-transform/core";
import { FOLDER, SETTINGS, freeWorldName, worldName, worldSettingsText } from "../worlds.ts";
import type { Step, StepOutcome } from "./runner.ts";

export type WorldScriptName = "world" | "use-world";

const WORLD_TAG = /\[world\]/i;
const USE_WORLD = /^Use the world "([a-z0-9][a-z0-9-]{0,59})"/;
/** The app module that names the world it shows. */
export const WORLD_CHOICE = "src/world.js";

export function worldScriptOf(prompt: string): WorldScriptName | undefined {
  if (WORLD_TAG.test(prompt)) return "world";
  if (USE_WORLD.test(prompt)) return "use-world";
  return undefined;
}

/** A disc of splats in the 32-byte `.splat` layout: position, scale, colour, rotation. */
export function splatDisc(count: number): Buffer {
  const out = Buffer.alloc(count * 32);
  for (let i = 0; i < count; i++) {
    const angle = i * 2.399963; // golden angle: an even spread without randomness
    const radius = 6 * Math.sqrt(i / count);
    const at = i * 32;
    out.writeFloatLE(radius * Math.cos(angle), at);
    out.writeFloatLE(0, at + 4);
    out.writeFloatLE(radius * Math.sin(angle), at + 8);
    for (let axis = 0; axis < 3; axis++) out.writeFloatLE(0.08, at + 12 + axis * 4);
    out.set([90 + (i % 60), 140, 80, 255, 128, 128, 128, 255], at + 24);
  }
  return out;
}

/** A flat 12 m floor as a binary glTF: the solid ground a generated world is walked on. */
export async function floorCollider(): Promise<Uint8Array> {
  const doc = new Document();
  const buffer = doc.createBuffer();
  const positions = doc
    .createAccessor()
    .setType("VEC3")
    .setArray(new Float32Array([-6, 0, -6, 6, 0, -6, 6, 0, 6, -6, 0, 6]))
    .setBuffer(buffer);
  const indices = doc
    .createAccessor()
    .setType("SCALAR")
    .setArray(new Uint16Array([0, 2, 1, 0, 3, 2]))
    .setBuffer(buffer);
  const mesh = doc
    .createMesh("floor")
    .addPrimitive(doc.createPrimitive().setAttribute("POSITION", positions).setIndices(indices));
  doc.createScene().addChild(doc.createNode("floor").setMesh(mesh));
  return new NodeIO().writeBinary(doc);
}

const generateWorld: Step = async (ctx) => {
  const request = ctx.prompt.replace(WORLD_TAG, "").trim();
  const words = request.split(/\s+/).slice(0, 4).join(" ");
  const name = await freeWorldName(ctx.files, ctx.workspace, worldName(words || "world"));
  const folder = `${FOLDER}/${name}`;
  await ctx.say(`Generating a world for: ${request || "a place to walk around"}.`);
  await ctx.write(`${folder}/${name}.splat`, splatDisc(2048), true);
  await ctx.write(`${folder}/collider.glb`, await floorCollider(), true);
  await ctx.write(
    `${folder}/${SETTINGS}`,
    worldSettingsText({
      splat: `${name}.splat`,
      yUp: false,
      own: false,
      prompt: request,
      collider: "collider.glb",
    }),
  );
  await ctx.say(`The world "${name}" is in ${folder}, with a floor to walk on.`);
  ctx.emit({ type: "completion", status: "success", summary: `Generated the world ${name}` });
};

const useWorld: Step = async (ctx): Promise<StepOutcome> => {
  const name = USE_WORLD.exec(ctx.prompt)?.[1] ?? "";
  const settings = await ctx.read(`${FOLDER}/${name}/${SETTINGS}`);
  if (settings === null) {
    ctx.emit({ type: "error", message: `There is no world "${name}" in ${FOLDER}.` });
    ctx.emit({ type: "completion", status: "failure", summary: "The world was not found" });
    return { end: "failed" };
  }
  await ctx.write(
    WORLD_CHOICE,
    `// The world this app shows, as its world.json under public/.\nexport const worldUrl = "/worlds/${name}/${SETTINGS}";\n`,
  );
  await ctx.say(`The app now uses the world "${name}".`);
  ctx.emit({ type: "completion", status: "success", summary: `Uses the world ${name}` });
};

export const worldScripts = (opening: Step[]): Record<WorldScriptName, Step[]> => ({
  world: [...opening, generateWorld],
  "use-world": [...opening, useWorld],
});
