// What the maker's site offers the template picker and the skill pages: online template cards
// (one replacing a built-in card, one for an id the page does not know, one malformed), template
// pictures, and published apps that recorded catalogue skills.
import { encodePng } from "../lib/binaryFiles.ts";
import type { HostedFailure, WebApiContext } from "./context.ts";

/** Requests of the maker's site that fail on purpose; tests change the record while it runs. */
export interface HostedFailures {
  templates?: boolean;
  community?: boolean;
  /** POST /api/agent/v1/key answers this status and message. */
  agentKey?: HostedFailure | null;
  /** Connected accounts of these services report that they need connecting again. */
  unhealthyApps?: string[];
}

export const sampleTemplateCards: Record<string, unknown>[] = [
  {
    id: "splat-world-developer",
    slug: "splat-world",
    label: "Splat World",
    kind: "web",
    hint: "Gaussian-splat worlds with Spark + World Labs Marble",
    tagline: "Walk into a photoreal place made from one sentence, then fill it with your own things.",
    ideas: ["Make a world of a greenhouse at dawn and put a watering can by the door."],
    picture: {
      src: "/site/templates/splat-world-harbour.webp",
      alt: "A harbour at dusk",
      of: { title: "Harbour at Dusk" },
    },
  },
  {
    id: "holodeck-developer",
    slug: "holodeck",
    label: "Holodeck",
    kind: "web",
    hint: "Not a template this app knows",
    tagline: "Never shown: the page has no such template.",
    ideas: [],
    picture: null,
  },
  // The wrong kind: the built-in card stays.
  {
    id: "world-game-developer",
    slug: "world-game",
    label: "World Game (broken)",
    kind: "hologram",
    hint: "x",
    tagline: "Never shown.",
    ideas: [],
    picture: null,
  },
];

// Template slugs without a picture on the site: their cards show the placeholder.
const missingPictures = new Set(["unity-androidxr", "unity-ar", "unity-xreal", "unreal-xr", "visionos"]);

/** The picture of a template slug (its colour from the name), or null when the site has none. */
export function templatePicture(file: string): Buffer | null {
  const match = /^([a-z0-9-]+)\.webp$/.exec(file);
  if (!match || missingPictures.has(match[1])) return null;
  let hash = 0;
  for (const char of match[1]) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  const hue = (shift: number) => 60 + ((hash >>> shift) % 140);
  return encodePng(64, 36, () => [hue(0), hue(8), hue(16)]);
}

/** Seven published apps that recorded "xr-session-setup"; "blender-core" has none. */
export function seedSkillProjects(ctx: WebApiContext): void {
  const titles = [
    "Porch Lights",
    "Comet Catcher",
    "Quiet Room",
    "Lantern Walk",
    "Paper Boats",
    "Tide Clock",
    "Star Map",
  ];
  titles.forEach((title, index) => {
    const id = `sk${index}x7session`;
    ctx.apps.set(id, {
      id,
      ownerId: `maker-${index}`,
      title,
      slug: title.toLowerCase().replace(/[^a-z0-9]+/g, "-"),
      status: "live",
      visibility: "public",
      forkable: false,
      views: 900 - index * 110,
      visitsThisMonth: 40,
      bytes: 1_200_000,
      createdAt: Date.now() - index * 3_600_000,
      tags: ["xr-session-setup"],
      handle: `maker${index}`,
      // Half have no display name: the page shows the handle.
      author: index % 2 === 0 ? `Maker ${index}` : "",
    });
  });
}
