// The picker's cards: built from the catalogue, replaced in place by well-formed online entries,
// grouped, and filtered by kind and words.
import { templateCatalog, templateIds, type TemplateKind } from "../templates";

export interface TemplatePictureRecord {
  src: string;
  alt: string;
  of: { title: string } | null;
}

export interface TemplateCard {
  id: string;
  slug: string;
  label: string;
  kind: TemplateKind;
  hint: string;
  tagline: string;
  ideas: readonly string[];
  picture: TemplatePictureRecord | null;
}

export type KindFilter = "all" | "web" | "native";

const developerEnding = /-developer$/;

export function templateSlug(id: string): string {
  return id.replace(developerEnding, "");
}

export const templateCards: readonly TemplateCard[] = templateIds.map((id) => {
  const template = templateCatalog.get(id)!;
  const slug = templateSlug(id);
  return {
    id,
    slug,
    label: template.label,
    kind: template.kind,
    hint: template.hint,
    tagline: template.tagline,
    ideas: template.ideas,
    picture: { src: `/site/templates/${slug}.webp`, alt: `A new project from ${template.label}`, of: null },
  };
});

export const templateKindLabels: Readonly<Record<TemplateKind, string>> = {
  web: "Web & Expo",
  unity: "Unity",
  unreal: "Unreal Engine",
  visionos: "visionOS",
};

const groupsById: ReadonlyMap<string, string> = new Map([
  ["meta-glasses-developer", "Phone & glasses"],
  ["glasses-journal-developer", "Phone & glasses"],
  ["display-glasses-developer", "Display glasses"],
  ["expo-quest-developer", "Headset panel"],
]);

export function templateGroupLabel(card: Pick<TemplateCard, "id" | "kind">): string {
  return groupsById.get(card.id) ?? (card.kind === "web" ? "WebXR" : templateKindLabels[card.kind]);
}

export const templateNeeds: Readonly<Record<TemplateKind, string>> = {
  web: "Runs in the app’s browser preview. Expo templates also build phone and panel apps; check the template description for supported devices.",
  unity:
    "Needs Unity 6 on this computer and the modules for your target headset. Check availability in Settings → Native engines.",
  unreal: "Needs Unreal Engine on this computer. Quillmoor builds the level with your own Unreal Editor.",
  visionos:
    "Needs a Mac with Xcode and the visionOS Simulator. A developer account is needed to install on Apple Vision Pro.",
};

const kinds: ReadonlySet<unknown> = new Set(Object.keys(templateKindLabels));

const isText = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function readPicture(value: unknown): TemplatePictureRecord | null | undefined {
  if (value === null) return null;
  if (!isRecord(value) || !isText(value.src) || !isText(value.alt)) return undefined;
  if (value.of === null) return { src: value.src, alt: value.alt, of: null };
  if (!isRecord(value.of) || !isText(value.of.title)) return undefined;
  return { src: value.src, alt: value.alt, of: { title: value.of.title } };
}

/** An online entry as a card, only when it has every member of a card with its type; else null. */
export function readTemplateCard(value: unknown): TemplateCard | null {
  if (!isRecord(value)) return null;
  const { id, slug, label, kind, hint, tagline, ideas } = value;
  if (!isText(id) || !isText(slug) || !isText(label) || !isText(hint) || !isText(tagline)) return null;
  if (!kinds.has(kind) || !Array.isArray(ideas) || !ideas.every(isText)) return null;
  const picture = readPicture(value.picture);
  if (picture === undefined) return null;
  return { id, slug, label, kind: kind as TemplateKind, hint, tagline, ideas: [...ideas], picture };
}

/**
 * The built-in cards, each replaced whole by a well-formed online entry with its id. Online ids that
 * are not built in are not shown, and the order stays the built-in one.
 */
export function mergeOnlineCards(
  builtIn: readonly TemplateCard[],
  online: readonly unknown[] | undefined,
): TemplateCard[] {
  const replacements = new Map<string, TemplateCard>();
  for (const entry of online ?? []) {
    const card = readTemplateCard(entry);
    if (card && !replacements.has(card.id)) replacements.set(card.id, card);
  }
  return builtIn.map((card) => replacements.get(card.id) ?? card);
}

function searchedText(card: TemplateCard): string {
  return [card.label, card.tagline, card.hint, ...card.ideas].join(" ").toLowerCase();
}

export function filterCards(
  cards: readonly TemplateCard[],
  search: string,
  kind: KindFilter,
): TemplateCard[] {
  const needle = search.trim().toLowerCase();
  return cards.filter(
    (card) =>
      (kind === "all" || (kind === "web") === (card.kind === "web")) &&
      (needle === "" || searchedText(card).includes(needle)),
  );
}
