// The scripted work of a run, chosen by a tag in the prompt (see README).
import { createHash } from "node:crypto";
import type { ScriptContext, Step, StepOutcome } from "./runner.ts";
import { takeText } from "../takes.ts";
import { SMOKE_PNG } from "./smoke-image.ts";
import { checkFixtures } from "./xr-check.ts";
import { uiScriptOf, withComfortFixes, withPanel, type UiScriptName } from "./ui-scripts.ts";
import { worldScriptOf, worldScripts, type WorldScriptName } from "./world-scripts.ts";

export type ScriptName =
  | "default"
  | "fail"
  | "quota"
  | "cancel"
  | "slow"
  | "restart"
  | "hang-approval"
  | "scene"
  | "take"
  | "xr-check"
  | UiScriptName
  | WorldScriptName;

const TAG = /\[(fail|quota|cancel|slow|restart|account|hang-approval|scene|take|xr-check)\]/i;

/** The tag found in a prompt: a script name, `account` for a refused run, or `default`. */
export function scriptTag(prompt: string): ScriptName | "account" {
  const tag = TAG.exec(prompt)?.[1].toLowerCase();
  return (
    (tag as ScriptName | "account" | undefined) ?? uiScriptOf(prompt) ?? worldScriptOf(prompt) ?? "default"
  );
}

export function scriptSteps(name: ScriptName): Step[] {
  return SCRIPTS[name];
}

const TOOLS = ["read_file", "write_file", "edit_file", "run_command", "search_code", "generate_image"];

async function toolCall(
  ctx: ScriptContext,
  name: string,
  args: Record<string, unknown>,
  work: () => Promise<string>,
  isError = false,
): Promise<void> {
  ctx.emit({
    type: "tool_call",
    toolCallId: ctx.callId(`${name}-${String(args.file_path ?? args.command ?? "")}`),
    name,
    args,
  });
  await ctx.pause(200);
  const summary = await work();
  ctx.emit({ type: "tool_result", name, isError, summary });
}

/** A build that fails, and the first check attempt recording it. */
async function failingBuild(ctx: ScriptContext, problem: string): Promise<void> {
  await toolCall(
    ctx,
    "run_command",
    { command: "npm run build" },
    async () => "vite build exited with code 1",
    true,
  );
  ctx.emit({ type: "verification", kind: "build", pass: false, attempt: 1, summary: problem });
}

function usage(ctx: ScriptContext, input: number, output: number) {
  const costUsd = Number(((input * 3 + output * 15) / 1e6).toFixed(6));
  ctx.emit({
    type: "usage",
    usage: { costUsd, input, output, cacheRead: Math.round(input * 0.6), cacheWrite: 512 },
  });
}

/** The pieces every prompt starts with, the same from run to run. */
const SYSTEM_PREFIX = [
  { id: "system", source: "engine", label: "Agent instructions", tokens: 1840, reason: "Always given" },
  { id: "template", source: "template", label: "Template guide", tokens: 620, reason: "Project template" },
];
/** The prompt version: SHA-256 of the system prefix, so it changes exactly when the prefix does. */
const PROMPT_HASH = createHash("sha256").update(JSON.stringify(SYSTEM_PREFIX)).digest("hex");

const opening: Step[] = [
  async (ctx) => {
    ctx.emit({ type: "session", engine: ctx.engine, model: ctx.model, tools: TOOLS });
    ctx.emit({
      type: "context",
      promptHash: PROMPT_HASH,
      pieces: [
        ...SYSTEM_PREFIX,
        {
          id: "request",
          source: "user",
          label: "Your request",
          tokens: Math.ceil(ctx.prompt.length / 4),
          reason: "This run",
          content: ctx.prompt,
        },
      ],
    });
    await ctx.pause(150);
  },
  async (ctx) => {
    ctx.emit({ type: "run_state", state: "running" });
    await ctx.pause(150);
  },
];

const SCENE_JS = `import * as THREE from 'three';

/** The objects of the main scene. */
export function createScene() {
  const group = new THREE.Group();
  const floor = new THREE.Mesh(new THREE.CircleGeometry(2, 48), new THREE.MeshStandardMaterial({ color: 0x334455 }));
  floor.rotation.x = -Math.PI / 2;
  group.add(floor);
  group.add(new THREE.HemisphereLight(0xffffff, 0x223344, 1.2));
  return group;
}
`;
const BROKEN_SCENE_JS = SCENE_JS.replace("export function createScene", "function createScene");
const IMPORT_LINE = "import { createScene } from './scene.js';\n";

const PACKAGE_EDIT_PREVIEW = `--- a/package.json
+++ b/package.json
@@ -5,5 +5,6 @@
   "dependencies": {
-    "three": "0.187.0"
+    "three": "0.187.0",
+    "three-mesh-bvh": "0.9.1"
   }
 }`;

const withImport = (main: string | null) =>
  main === null ? IMPORT_LINE : main.includes(IMPORT_LINE) ? main : IMPORT_LINE + main;

const defaultScript: Step[] = [
  ...opening,
  async (ctx) => {
    ctx.emit({
      type: "memory_recalled",
      items: [{ scope: "project", kind: "preference", title: "Keep scene code in plain modules" }],
    });
    for (const delta of [
      "The user wants ",
      "a change to the scene. ",
      "I will read the entry point first.",
    ]) {
      ctx.emit({ type: "thinking_delta", delta });
      await ctx.pause(120);
    }
    await ctx.say(`I'll work on this: ${ctx.prompt.trim()}. First I'll look at how the scene is set up.`);
  },
  async (ctx) => {
    await toolCall(ctx, "read_file", { file_path: "src/main.js" }, async () => {
      const main = await ctx.read("src/main.js");
      return main === null ? "src/main.js does not exist yet" : `Read ${main.split("\n").length} lines`;
    });
    usage(ctx, 4200, 380);
    ctx.emit({
      type: "guardrail",
      kind: "secret_file",
      detail: "Reading .env was blocked: it may hold keys",
      action: "skipped",
    });
  },
  async (ctx) => {
    await toolCall(ctx, "write_file", { file_path: "src/scene.js" }, async () => {
      await ctx.write("src/scene.js", BROKEN_SCENE_JS);
      return "Created src/scene.js";
    });
    await toolCall(ctx, "edit_file", { file_path: "src/main.js" }, async () => {
      await ctx.write("src/main.js", withImport(await ctx.read("src/main.js")));
      return "Imported the scene module";
    });
  },
  async (ctx) => {
    await toolCall(ctx, "generate_image", { file_path: "public/cover.png" }, async () => {
      await ctx.write("public/cover.png", SMOKE_PNG, true);
      return "Saved a 64×40 cover image";
    });
    ctx.emit({ type: "fast", kind: "reflex", ok: true, credits: 1, ms: 180, note: "Quick edit applied" });
  },
  async (ctx) => {
    const toolCallId = ctx.callId("approval-package");
    ctx.emit({
      type: "decision_made",
      toolCallId,
      summary: "Low risk: adds one well-known dependency",
      applied: false,
      provider: "system-one",
      confidenceSource: "judge",
      point: "approval_risk",
    });
    const approved = await ctx.approval({
      toolCallId,
      name: "edit_file",
      risk: "medium",
      preview: PACKAGE_EDIT_PREVIEW,
    });
    if (!approved) {
      ctx.emit({
        type: "guardrail",
        kind: "permission_denied",
        detail: "Editing package.json was denied",
        action: "skipped",
      });
      ctx.emit({ type: "tool_result", name: "edit_file", isError: true, summary: "Denied by the user" });
      return;
    }
    const manifest = await ctx.read("package.json");
    let next: string;
    try {
      const parsed = JSON.parse(manifest ?? "{}") as { dependencies?: Record<string, string> };
      parsed.dependencies = { ...parsed.dependencies, "three-mesh-bvh": "0.9.1" };
      next = JSON.stringify(parsed, null, 2) + "\n";
    } catch {
      ctx.emit({
        type: "tool_result",
        name: "edit_file",
        isError: true,
        summary: "package.json does not parse",
      });
      return;
    }
    await ctx.write("package.json", next);
    ctx.emit({ type: "tool_result", name: "edit_file", isError: false, summary: "Added three-mesh-bvh" });
  },
  async (ctx) => {
    ctx.emit({
      type: "payment",
      outcome: "declined",
      usd: 0.02,
      host: "textures.example",
      by: "dial",
      reason: "Agent spending is off for this project",
      need: "a tileable floor texture",
    });
    ctx.emit({
      type: "confidential",
      ok: true,
      host: "node.routstr.example",
      certificate: "sha256:9a41…e2",
      proofs: ["tdx-quote", "gpu-attestation"],
      model: ctx.model,
      sats: 12,
      ms: 840,
    });
    await ctx.pause(200);
  },
  async (ctx) => {
    await failingBuild(ctx, '"createScene" is not exported by src/scene.js');
    ctx.emit({
      type: "error",
      message: 'Build check failed on attempt 1: "createScene" is not exported by src/scene.js',
    });
    await ctx.pause(200);
  },
  async (ctx) => {
    const main = await ctx.read("src/main.js");
    if (main !== null && main.includes(IMPORT_LINE)) {
      await ctx.write("src/main.js", main.replace(IMPORT_LINE, ""));
      ctx.emit({ type: "reverted", files: ["src/main.js"] });
    }
    await toolCall(ctx, "edit_file", { file_path: "src/scene.js" }, async () => {
      await ctx.write("src/scene.js", SCENE_JS);
      return "Exported createScene";
    });
    await toolCall(ctx, "edit_file", { file_path: "src/main.js" }, async () => {
      await ctx.write("src/main.js", withImport(await ctx.read("src/main.js")));
      return "Imported the scene module again";
    });
  },
  async (ctx) => {
    await toolCall(ctx, "run_command", { command: "npm run build" }, async () => "vite build finished");
    ctx.emit({
      type: "verification",
      kind: "smoke",
      pass: true,
      attempt: 2,
      summary: "The app builds and the scene renders",
      screenshot: true,
    });
    ctx.emit({
      type: "memory_saved",
      scope: "project",
      items: [{ kind: "fact", title: "Scene objects live in src/scene.js" }],
    });
    usage(ctx, 6100, 920);
  },
  async (ctx) => {
    const plan = ctx.history().find((envelope) => envelope.event.type === "text");
    if (plan) ctx.emit({ type: "feedback", targetSeq: plan.seq, rating: "none" });
    await ctx.say(
      "Done. The scene now lives in `src/scene.js`, the entry point imports it, and the build passes.",
    );
    ctx.emit({
      type: "completion",
      status: "success",
      summary: "Scene module added; build and smoke check pass",
    });
  },
];

const BROKEN_EFFECTS_JS = `import { Bloom } from "three/addons/missing.js";

export const effects = [new Bloom()];
`;

const failScript: Step[] = [
  ...opening,
  async (ctx) => {
    ctx.emit({ type: "thinking_delta", delta: "Adding the post-processing pass the request needs." });
    await toolCall(ctx, "write_file", { file_path: "src/effects.js" }, async () => {
      await ctx.write("src/effects.js", BROKEN_EFFECTS_JS);
      return "Created src/effects.js";
    });
    await failingBuild(ctx, 'Could not resolve "three/addons/missing.js"');
    usage(ctx, 3900, 240);
  },
  async (ctx): Promise<StepOutcome> => {
    ctx.emit({
      type: "error",
      message: 'Build failed after 3 attempts: Could not resolve "three/addons/missing.js"',
    });
    ctx.emit({ type: "completion", status: "failure", summary: "The build could not be repaired" });
    return { end: "failed" };
  },
];

/** The provider refuses for the account's rate limit, as its answer reads. */
const quotaScript: Step[] = [
  ...opening,
  async (ctx): Promise<StepOutcome> => {
    ctx.emit({
      type: "error",
      message: 'Error: 429 {"error":{"message":"Rate limit reached for requests","type":"requests"}}',
    });
    ctx.emit({ type: "completion", status: "failure", summary: "The provider refused the request" });
    return { end: "failed" };
  },
];

const cancelScript: Step[] = [
  ...opening,
  async (ctx) => {
    await ctx.say("Starting on it.");
    await toolCall(ctx, "write_file", { file_path: "notes/plan.md" }, async () => {
      await ctx.write("notes/plan.md", `# Plan\n\n- ${ctx.prompt.trim()}\n`);
      return "Wrote the plan";
    });
  },
  async (): Promise<StepOutcome> => ({ end: "cancelled" }),
];

const slowScript: Step[] = [
  ...opening,
  ...Array.from({ length: 60 }, (_, i): Step => async (ctx) => {
    ctx.emit({ type: "thinking_delta", delta: `Still working (${i + 1})… ` });
    await ctx.pause(1000);
  }),
  async (ctx) => {
    await ctx.say("Finished the long task.");
    ctx.emit({ type: "completion", status: "success" });
  },
];

const restartScript: Step[] = [
  ...opening,
  async (ctx) => {
    await ctx.say("Writing the first part.");
    await toolCall(ctx, "write_file", { file_path: "notes/part-1.md" }, async () => {
      await ctx.write("notes/part-1.md", "# Part 1\n");
      return "Wrote part 1";
    });
  },
  async (): Promise<StepOutcome> => "interrupt",
  async (ctx) => {
    await ctx.say("Picking up where I left off.");
    await toolCall(ctx, "write_file", { file_path: "notes/part-2.md" }, async () => {
      await ctx.write("notes/part-2.md", "# Part 2\n");
      return "Wrote part 2";
    });
    ctx.emit({ type: "completion", status: "success", summary: "Both parts written" });
  },
];

const hangApprovalScript: Step[] = [
  ...opening,
  async (ctx) => {
    await ctx.say("I need to run an install command.");
    const approved = await ctx.approval({
      toolCallId: ctx.callId("approval-install"),
      name: "run_command",
      risk: "high",
      preview: "$ npm install --global some-tool",
    });
    ctx.emit({
      type: "tool_result",
      name: "run_command",
      isError: !approved,
      summary: approved ? "Installed" : "Denied",
    });
    ctx.emit({ type: "completion", status: "success" });
  },
];

const LANTERN = `      <mesh name="Lantern" position={[0, 1.6, -1.2]}>
        <sphereGeometry args={[0.15, 32, 16]} />
        <meshStandardMaterial color="#facc15" />
      </mesh>
`;

/** The scene file with the lantern placed before the stage's closing tag (or appended once). */
function withLantern(scene: string | null): string {
  const text = scene ?? "";
  if (text.includes('name="Lantern"')) return text;
  const closing = text.lastIndexOf("    </group>");
  return closing < 0 ? text + LANTERN : text.slice(0, closing) + LANTERN + text.slice(closing);
}

/** Adds an object to App.jsx, then recolours it, and saves its texture: two text edits, one binary. */
const sceneScript: Step[] = [
  ...opening,
  async (ctx) => {
    await toolCall(ctx, "edit_file", { file_path: "App.jsx" }, async () => {
      await ctx.write("App.jsx", withLantern(await ctx.read("App.jsx")));
      return "Added a lantern";
    });
  },
  async (ctx) => {
    await toolCall(ctx, "edit_file", { file_path: "App.jsx" }, async () => {
      const scene = (await ctx.read("App.jsx")) ?? "";
      await ctx.write("App.jsx", scene.replace('color="#facc15"', 'color="#fde047"'));
      return "Made the lantern brighter";
    });
  },
  async (ctx) => {
    await toolCall(ctx, "generate_image", { file_path: "public/lantern.png" }, async () => {
      await ctx.write("public/lantern.png", SMOKE_PNG, true);
      return "Saved the lantern's texture";
    });
    await ctx.say("The scene has a lantern now.");
    ctx.emit({ type: "completion", status: "success" });
  },
];

/** One edit of the scene file by a designer's run. */
function sceneEdit(change: (scene: string, prompt: string) => string, said: string): Step[] {
  return [
    ...opening,
    async (ctx) => {
      await toolCall(ctx, "edit_file", { file_path: "App.jsx" }, async () => {
        await ctx.write("App.jsx", change((await ctx.read("App.jsx")) ?? "", ctx.prompt));
        return said;
      });
      await ctx.say(said);
      ctx.emit({ type: "completion", status: "success" });
    },
  ];
}

/** The motion take the editor opens by default. */
export const TAKE_PATH = "film.motion.json";

/** Lengthens the take by a second mid-run, as an agent editing the animation would. */
const takeScript: Step[] = [
  ...opening,
  async (ctx) => {
    await toolCall(ctx, "edit_file", { file_path: TAKE_PATH }, async () => {
      const saved = await ctx.read(TAKE_PATH);
      const take = saved === null ? emptyTake() : (JSON.parse(saved) as { durationFrames: number });
      take.durationFrames += 30;
      await ctx.write(TAKE_PATH, takeText(take));
      return "Made the take a second longer";
    });
    await ctx.pause(300);
  },
  async (ctx) => {
    await ctx.say("The take is a second longer now.");
    ctx.emit({ type: "completion", status: "success" });
  },
];

/** Adds an object to App.jsx, then replays the project's XR fixtures against the changed scene. */
const xrCheckScript: Step[] = [
  ...opening,
  async (ctx) => {
    await toolCall(ctx, "edit_file", { file_path: "App.jsx" }, async () => {
      await ctx.write("App.jsx", withLantern(await ctx.read("App.jsx")));
      return "Added a lantern";
    });
  },
  async (ctx) => {
    const checks = await checkFixtures(ctx.files, ctx.workspace);
    const differing = checks.filter((check) => !check.pass);
    const summary =
      checks.length === 0
        ? "no XR fixtures to replay"
        : differing.length === 0
          ? `${checks.length} XR fixture${checks.length === 1 ? "" : "s"} replayed, every scene matches`
          : differing.map((check) => `${check.path}: ${check.summary}`).join("; ");
    ctx.emit({
      type: "verification",
      kind: "xr",
      pass: differing.length === 0,
      attempt: 1,
      summary,
      ...(differing.length > 0 ? { baseline: true, fixtures: differing.map((check) => check.path) } : {}),
    });
    await ctx.say("The scene has a lantern now; the XR fixtures were replayed against it.");
    ctx.emit({ type: "completion", status: "success" });
  },
];

function emptyTake() {
  return { version: 1, fps: { numerator: 30, denominator: 1 }, durationFrames: 150, tracks: [] };
}

const SCRIPTS: Record<ScriptName, Step[]> = {
  default: defaultScript,
  fail: failScript,
  quota: quotaScript,
  cancel: cancelScript,
  slow: slowScript,
  restart: restartScript,
  "hang-approval": hangApprovalScript,
  scene: sceneScript,
  "ui-panel": sceneEdit(withPanel, "Added a panel made with the UI kit."),
  "ui-fix": sceneEdit((scene, prompt) => withComfortFixes(scene, "App.jsx", prompt), "Fixed the panel."),
  take: takeScript,
  "xr-check": xrCheckScript,
  ...worldScripts(opening),
};
