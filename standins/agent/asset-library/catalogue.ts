// The library's catalogue: 5,000 assets of two collections, each derived from its index, so every
// start lists the same packages without keeping any of them. The first few entries are fixed
// packages whose shapes the page's choices depend on (mixed formats, sizes around the preview
// budget, a zipped USD scene).

export type Provider = "nvidia" | "scenario";
export type Format = "usd" | "glb" | "blend" | "spz" | "ply" | "vox" | "fbx";

export const PAGE_SIZE = 24;
export const CATALOGUE_SIZE = 5_000;

export interface CatalogueVariant {
  path: string;
  format: Format;
  /** Extra bytes the made file carries, so a variant can be as large as a real export. */
  padding: number;
  importable: boolean;
  reason?: string;
}

export interface CatalogueAsset {
  id: string;
  index: number;
  title: string;
  provider: Provider;
  description: string;
  hasThumbnail: boolean;
  reason?: string;
  variants: CatalogueVariant[];
}

const NOUNS = [
  "pallet jack",
  "hospital bed",
  "engine",
  "forklift",
  "office chair",
  "shelf",
  "crate",
  "barrel",
  "traffic cone",
  "workbench",
  "toolbox",
  "ladder",
  "robot arm",
  "conveyor",
  "desk lamp",
  "cart",
  "fire extinguisher",
  "locker",
  "trolley",
  "sofa",
  "kettle",
  "bicycle",
  "drone",
  "planter",
];
const ADJECTIVES = [
  "Industrial",
  "Compact",
  "Weathered",
  "Modern",
  "Heavy",
  "Folding",
  "Steel",
  "Wooden",
  "Painted",
  "Rusty",
  "Mobile",
  "Low-poly",
  "Clean",
  "Vintage",
  "Plastic",
  "Rugged",
];
const SCENARIO_EXTRAS: Format[] = ["blend", "spz", "ply", "vox", "fbx"];

const MB = 1_048_576;

function slug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-|-$/g, "");
}

function variant(path: string, format: Format, padding = 0): CatalogueVariant {
  return { path, format, padding, importable: true };
}

/** Packages placed first, each showing one choice the page makes. */
function fixedAssets(): CatalogueAsset[] {
  const fixed = (
    title: string,
    provider: Provider,
    variants: CatalogueVariant[],
    extra: Partial<CatalogueAsset> = {},
  ): Omit<CatalogueAsset, "index"> => ({
    id: `${provider}/${slug(title)}`,
    title,
    provider,
    description: `${title}, ready to place.\nScale in metres.`,
    hasThumbnail: true,
    variants,
    ...extra,
  });
  const list = [
    fixed("Warehouse pallet jack", "nvidia", [
      variant("fbx/pallet_jack.fbx", "fbx"),
      variant("glb/pallet_jack.glb", "glb"),
      variant("usd/pallet_jack.usda", "usd"),
    ]),
    fixed("Hospital bed", "nvidia", [
      variant("hospital_bed.glb", "glb"),
      variant("hospital_bed.usdz", "usd"),
    ]),
    fixed("Large engine block", "scenario", [variant("engine_block.glb", "glb", 40 * MB)]),
    fixed("Medium engine block", "scenario", [variant("engine_block_medium.glb", "glb", 30 * MB)]),
    fixed("Locked cabinet", "nvidia", [variant("cabinet.usda", "usd")], {
      reason: "This package's licence does not allow redistribution.",
      variants: [
        {
          ...variant("cabinet.usda", "usd"),
          importable: false,
          reason: "Licence forbids copies.",
        },
      ],
    }),
    fixed("Blank crate", "scenario", [variant("crate.glb", "glb")], {
      hasThumbnail: false,
    }),
  ];
  return list.map((asset, index) => ({ ...asset, index }));
}

/** A generated package: NVIDIA's carry USD (often GLB too), Scenario's a GLB and maybe a source file. */
function generatedAsset(index: number): CatalogueAsset {
  const noun = NOUNS[index % NOUNS.length];
  const adjective = ADJECTIVES[Math.floor(index / NOUNS.length) % ADJECTIVES.length];
  const title = `${adjective} ${noun} ${index}`;
  const provider: Provider = index % 3 === 0 ? "scenario" : "nvidia";
  const name = slug(`${adjective} ${noun}`).replace(/-/g, "_");
  const variants: CatalogueVariant[] = [];
  if (provider === "nvidia") {
    variants.push(variant(`${name}.usda`, "usd"));
    if (index % 2 === 0) variants.push(variant(`${name}.glb`, "glb"));
  } else {
    variants.push(variant(`${name}.glb`, "glb"));
    const extra = SCENARIO_EXTRAS[index % (SCENARIO_EXTRAS.length + 1)];
    if (extra) variants.push(variant(`${name}.${extra}`, extra));
  }
  return {
    id: `${provider}/${slug(title)}`,
    index,
    title,
    provider,
    description: `${title}.\nMade for real-time scenes.`,
    hasThumbnail: index % 7 !== 0,
    variants,
  };
}

export class Catalogue {
  // Derived once: a search walks every asset, so it must not rebuild them each time.
  private readonly assets: CatalogueAsset[];
  private readonly byId = new Map<string, CatalogueAsset>();

  constructor(readonly size = CATALOGUE_SIZE) {
    const fixed = fixedAssets();
    this.assets = Array.from({ length: size }, (_, index) =>
      index < fixed.length ? fixed[index] : generatedAsset(index),
    );
    for (const asset of this.assets) this.byId.set(asset.id, asset);
  }

  find(id: string): CatalogueAsset | undefined {
    return this.byId.get(id);
  }

  /** One page of the assets whose title holds every word of the query, in catalogue order. */
  search(query: string, offset: number, provider?: string, format?: string) {
    const words = query.toLowerCase().split(/\s+/).filter(Boolean);
    const matches = this.assets.filter(
      (asset) =>
        (!provider || asset.provider === provider) &&
        (!format || asset.variants.some((v) => v.format === format)) &&
        words.every((word) => asset.title.toLowerCase().includes(word)),
    );
    const start = Math.max(0, offset);
    const end = start + PAGE_SIZE;
    return {
      page: matches.slice(start, end),
      total: matches.length,
      nextOffset: end < matches.length ? end : null,
    };
  }
}
