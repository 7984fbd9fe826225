// The template catalogue: its 22 entries as they must read, the sections of each text, and how the
// catalogue completes the written texts.
import { describe, expect, it } from "vitest";
import {
  firstTemplateSource,
  isNativeKind,
  isTemplateId,
  templateCatalog,
  templateIds,
  templateLabel,
  templateSources,
} from "../../src/catalogs/templates/catalog";
import { reactXrBaseText, webLayoutText, xrRulesText } from "../../src/catalogs/templates/sharedTexts";
import { templateKind } from "../../src/workspace/projectKind";

// id, kind, label, hint, number of ideas
const table: [string, string, string, string, number][] = [
  ["react-xr-developer", "web", "React XR", "React Three Fiber + @react-three/xr", 4],
  ["splat-world-developer", "web", "Splat World", "Gaussian-splat worlds with Spark + World Labs Marble", 5],
  [
    "world-explorer-developer",
    "web",
    "World Explorer",
    "Walk through a generated world: Spark + Rapier character controller",
    5,
  ],
  ["world-game-developer", "web", "World Game", "A physics game inside a generated world: Spark + Rapier", 5],
  [
    "webgpu-splats-developer",
    "web",
    "WebGPU Splats",
    "Gaussian splats on WebGPU with Radix: files and splats made by code",
    5,
  ],
  [
    "scanned-room-developer",
    "web",
    "Scanned Room",
    "A real room scan + React Three Fiber + @react-three/xr",
    5,
  ],
  [
    "product-studio-developer",
    "web",
    "Product Studio",
    "Product viewer and configurator, React Three Fiber + @react-three/xr",
    5,
  ],
  ["xr-game-developer", "web", "XR Game", "React Three Fiber + @react-three/xr + Rapier physics", 5],
  ["spatial-ui-developer", "web", "Hands & Spatial UI", "Hand tracking + a spatial UI kit", 5],
  [
    "crossplatform-developer",
    "web",
    "Cross-platform XR",
    "React Three Fiber + @react-three/xr + uikit, mixed reality with a device layer",
    5,
  ],
  [
    "display-glasses-developer",
    "web",
    "Display glasses web app",
    "A web app for Meta Ray-Ban Display, installed from a link",
    5,
  ],
  [
    "expo-quest-developer",
    "web",
    "Expo panel app",
    "Expo + React Native, a panel for headsets and a web page",
    5,
  ],
  [
    "glasses-journal-developer",
    "web",
    "Glasses field notes",
    "A hands-free photo journal for Ray-Ban Meta and Oakley Meta glasses",
    5,
  ],
  [
    "meta-glasses-developer",
    "web",
    "Meta glasses app",
    "Expo app for Ray-Ban Meta, Oakley Meta and Meta Ray-Ban Display glasses",
    5,
  ],
  ["multiuser-developer", "web", "Multi-user", "Shared room with avatars (Yjs)", 5],
  [
    "unity-androidxr-developer",
    "unity",
    "Unity for Android XR",
    "Unity 6 + OpenXR + Android XR + XR Interaction Toolkit",
    5,
  ],
  ["unity-ar-developer", "unity", "Unity AR tabletop", "Unity 6 · AR Foundation · ARKit / ARCore / Quest", 3],
  [
    "unity-quest-developer",
    "unity",
    "Unity for Quest",
    "Unity 6 + OpenXR + Meta OpenXR + XR Interaction Toolkit",
    5,
  ],
  [
    "unity-xreal-developer",
    "unity",
    "Unity for XREAL",
    "Unity 6 + OpenXR + Android XR profile, XREAL SDK optional",
    5,
  ],
  [
    "unreal-xr-developer",
    "unreal",
    "Unreal Engine XR",
    "Unreal Engine 5 + OpenXR, high-end rendering, the level written as Python",
    5,
  ],
  ["visionos-developer", "visionos", "Apple Vision Pro", "SwiftUI + RealityKit, built with Xcode", 5],
  ["web-ar-developer", "web", "Tabletop AR", "WebXR + 8th Wall image tracking", 4],
];

const taglines: Record<string, string> = {
  "react-xr-developer":
    "A small working scene for VR and AR: things to pick up and throw, buttons, readable text, physics and sound. The starting point for anything.",
  "splat-world-developer":
    "Stand inside a photorealistic generated place at real scale, look around, teleport, and add your own things to it.",
  "unity-ar-developer":
    "Place a miniature rescue mission on your table. Restore three power relays, guide a small robot and watch the courier return. Includes an editable short film.",
  "web-ar-developer":
    "A miniature sci-fi rescue: watch the film, then turn the relays to guide a ship home. Place it on a surface in WebXR or on an image target in a phone browser.",
};

// The second-level headings of each written text, in order; an empty list is one block of paragraphs.
const sections: [string, string[]][] = [
  [
    "crossplatform-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "The platform layer",
      "Mixed reality first, the same scene everywhere",
      "Placing things",
      "The photoreal look",
      "The control panel (uikit)",
      "Layout for every device",
      "Data from the internet",
      "Hands, controllers and other input",
      "Testing in the emulator (verify_app)",
      "Installable",
      "Do",
      "Don't",
    ],
  ],
  ["display-glasses-developer", []],
  ["expo-quest-developer", ["How to work in it", "Checking your work", "What not to do"]],
  ["glasses-journal-developer", []],
  ["meta-glasses-developer", []],
  [
    "multiuser-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "The kit in short",
      "What goes where",
      "Picking things up together",
      "Where people stand",
      "Avatars",
      "Rooms",
      "Testing in the preview and with verify_app",
      "Adding the kit to a project of another template",
      "Do",
      "Don't",
    ],
  ],
  [
    "product-studio-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "How the scene is composed (App.jsx)",
      "The product: lib/product.js",
      "Options: lib/variants.js",
      "State: lib/store.js",
      "Building blocks",
      "Recipes",
      "Do",
      "Don't",
    ],
  ],
  [
    "scanned-room-developer",
    [
      "The app is the XR scene",
      "What is already here",
      "Project structure",
      "Pointing at the room",
      "Moving the person",
      "Objects on surfaces",
      "Labels, measured lines, units",
      "Building common experiences",
      "Using another scan",
      "Do",
      "Don't",
    ],
  ],
  [
    "spatial-ui-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "One interaction model",
      "The UI kit",
      "Comfortable sizes and distances",
      "Building other apps from these pieces",
      "Sound and haptics",
      "Hands and controllers",
      "Testing hand input in the emulator (verify_app)",
      "Do",
      "Don't",
    ],
  ],
  [
    "splat-world-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "The world",
      "Placing things in a world",
      "What not to do with splats",
      "The person: Viewer",
      "Adding things",
      "Do and do not, for this template",
    ],
  ],
  [
    "unity-androidxr-developer",
    ["The kit (Assets/Quillmoor)", "How to work in it", "Checking your work", "What not to do"],
  ],
  ["unity-ar-developer", []],
  [
    "unity-quest-developer",
    ["The kit (Assets/Quillmoor)", "How to work in it", "Checking your work", "What not to do"],
  ],
  [
    "unity-xreal-developer",
    ["The kit (Assets/Quillmoor)", "How to work in it", "Checking your work", "What not to do"],
  ],
  [
    "unreal-xr-developer",
    [
      "Layout",
      "Making it look like professional work",
      "Units and directions",
      "How to work in it",
      "Checking your work",
      "What not to do",
    ],
  ],
  ["visionos-developer", ["Layout", "How to work in it", "Checking your work"]],
  ["web-ar-developer", []],
  [
    "webgpu-splats-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "Splats from a file",
      "Splats made by code: generators",
      "Budgets",
      "What this template has not",
    ],
  ],
  [
    "world-explorer-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "The world",
      "Placing things in a world",
      "What not to do with splats",
      "The person: Player",
      "Info points and the tour",
      "Do and do not, for this template",
    ],
  ],
  [
    "world-game-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "The world",
      "Placing things in a world",
      "What not to do with splats",
      "The pieces of a game",
      "Do and do not, for this template",
    ],
  ],
  [
    "xr-game-developer",
    [
      "The app is the XR scene",
      "Project structure",
      "The pieces",
      "Making a different game",
      "Physics do's and don'ts in XR",
    ],
  ],
];

const headings = (text: string) => [...text.matchAll(/^## (.*)$/gm)].map((match) => match[1]);

describe("the template catalogue", () => {
  it("holds the 22 templates in order, with their kinds, labels, hints and number of ideas", () => {
    expect(templateIds).toEqual(table.map(([id]) => id));
    expect([...templateCatalog.keys()]).toEqual(templateIds);
    for (const [id, kind, label, hint, ideas] of table) {
      const template = templateCatalog.get(id)!;
      expect([template.kind, template.label, template.hint, template.ideas.length], id).toEqual([
        kind,
        label,
        hint,
        ideas,
      ]);
      expect(template.tagline.length, id).toBeGreaterThan(0);
    }
    for (const [id, tagline] of Object.entries(taglines))
      expect(templateCatalog.get(id)?.tagline).toBe(tagline);
  });

  it("gives a base only to the four Unity templates", () => {
    const withBase = templateIds.filter((id) => "base" in templateCatalog.get(id)!);
    expect(withBase).toEqual(templateIds.filter((id) => templateCatalog.get(id)!.kind === "unity"));
    expect(withBase.map((id) => templateCatalog.get(id)!.base)).toEqual(Array(4).fill("_unity-xr-base"));
  });

  it("keeps the fields of each entry in their order", () => {
    expect(Object.keys(templateCatalog.get("unity-quest-developer")!)).toEqual([
      "label",
      "kind",
      "base",
      "hint",
      "tagline",
      "instructions",
      "layout",
      "ideas",
    ]);
    expect(Object.keys(templateCatalog.get("react-xr-developer")!)).toEqual([
      "label",
      "kind",
      "hint",
      "tagline",
      "instructions",
      "layout",
      "ideas",
    ]);
  });

  it("opens React XR with its own first line and holds its marble-run idea", () => {
    const first = templateCatalog.get("react-xr-developer")!;
    expect(first.instructions.split("\n")[0]).toBe(
      "A WebXR experience using the @react-three/fiber and @react-three/xr libraries.",
    );
    expect(first.ideas).toContain(
      "Turn the bench into a marble run: ramps and funnels I can move, and a ball that rolls through them.",
    );
  });
});

describe("the written texts", () => {
  it.each(sections)("%s has its sections in order", (id, expected) => {
    expect(headings(templateSources.get(id)!.instructions)).toEqual(expected);
  });

  it("puts Swap the product under the product's section", () => {
    const text = templateSources.get("product-studio-developer")!.instructions;
    const product = text.indexOf("## The product: lib/product.js");
    expect(text.indexOf("\n### Swap the product\n")).toBeGreaterThan(product);
    expect(text.indexOf("\n### Swap the product\n")).toBeLessThan(
      text.indexOf("## Options: lib/variants.js"),
    );
  });

  it("keeps every written instruction text within its length bounds, without a final line break", () => {
    for (const [id, source] of templateSources) {
      expect(source.instructions.length, id).toBeGreaterThanOrEqual(957);
      expect(source.instructions.length, id).toBeLessThanOrEqual(16_820);
      expect(source.instructions.endsWith("\n"), id).toBe(false);
    }
  });

  it("gives the React XR base its sections, then the XR rules and a line break", () => {
    expect(reactXrBaseText.startsWith("\n")).toBe(true);
    expect(headings(reactXrBaseText).slice(0, 4)).toEqual([
      "The app is the XR scene",
      "Project structure",
      "Simple example (single file)",
      "Multi-file example",
    ]);
    expect(reactXrBaseText.endsWith(`\n${xrRulesText}\n`)).toBe(true);
    expect(firstTemplateSource.instructions).toBe(
      "A WebXR experience using the @react-three/fiber and @react-three/xr libraries.",
    );
  });

  it("begins the XR rules with a line break and names what they must", () => {
    expect(xrRulesText.startsWith("\n")).toBe(true);
    for (const piece of [
      "createXRStore()",
      "store.enterAR()",
      "onPointerDown",
      "0.3 s",
      "480×300",
      "1.5%",
      "xr-dev.js",
      "quillmoor-source.js",
      "tests/xr/*.xrrec.json",
      "save_fixture",
    ])
      expect(xrRulesText, piece).toContain(piece);
  });
});

describe("completing the catalogue", () => {
  const webIds = templateIds.filter((id) => templateCatalog.get(id)!.kind === "web");
  const nativeIds = templateIds.filter((id) => isNativeKind(templateCatalog.get(id)!.kind));

  it("counts 16 web and 6 native templates", () => {
    expect([webIds.length, nativeIds.length]).toEqual([16, 6]);
  });

  it("ends every web text with the XR rules and leaves them out of every native one", () => {
    for (const id of webIds.slice(1)) {
      expect(templateCatalog.get(id)!.instructions, id).toBe(
        `${templateSources.get(id)!.instructions}\n${xrRulesText}`,
      );
    }
    expect(templateCatalog.get("react-xr-developer")!.instructions).toBe(
      `${firstTemplateSource.instructions}\n\n${reactXrBaseText}`,
    );
    expect(templateCatalog.get("react-xr-developer")!.instructions.endsWith(`${xrRulesText}\n`)).toBe(true);
    for (const id of nativeIds) {
      expect(templateCatalog.get(id)!.instructions, id).toBe(templateSources.get(id)!.instructions);
      expect(templateCatalog.get(id)!.instructions.includes(xrRulesText.trim()), id).toBe(false);
    }
  });

  it("lays web layouts around the shared head and tail, and keeps native layouts as written", () => {
    for (const id of webIds) {
      const layout = templateCatalog.get(id)!.layout;
      expect(layout.startsWith("Layout: App.jsx (root component)"), id).toBe(true);
      expect(layout, id).toBe(
        webLayoutText(
          id === "react-xr-developer"
            ? firstTemplateSource.layoutExtra
            : templateSources.get(id)!.layoutExtra,
        ),
      );
    }
    for (const id of nativeIds)
      expect(templateCatalog.get(id)!.layout, id).toBe(templateSources.get(id)!.layoutExtra);
  });

  it("joins the layout head, extra and tail with no separator of its own", () => {
    const bare = webLayoutText();
    expect(bare).toMatch(/may live under a path\. Connectors: /);
    expect(webLayoutText(" The world is public/worlds/loft.")).toContain(
      "may live under a path. The world is public/worlds/loft. Connectors: ",
    );
  });
});

describe("template ids", () => {
  it.each([
    ["react-xr-developer", true],
    ["web-ar-developer", true],
    ["", false],
    ["React-XR-Developer", false],
    ["_unity-xr-base", false],
    ["react-xr", false],
    ["toString", false],
    ["__proto__", false],
  ])("isTemplateId(%j) is %s", (text, expected) => {
    expect(isTemplateId(text)).toBe(expected);
  });

  it("reads a project's kind and a template's label, falling back for ids not in the catalogue", () => {
    expect(templateKind("unreal-xr-developer")).toBe("unreal");
    expect(templateKind("my-own-template")).toBe("web");
    expect(templateKind(undefined)).toBe("web");
    expect(templateLabel("visionos-developer")).toBe("Apple Vision Pro");
    expect(templateLabel("my-own-template")).toBe("my-own-template");
  });
});
