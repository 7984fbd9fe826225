// The skills catalogue. Its full list arrives with the skills screens; until then it holds the
// maker's own skills, in title order.

export interface CatalogSkill {
  id: string;
  title: string;
}

export const skillsCatalog: readonly CatalogSkill[] = [
  { id: "glasses-camera-capture", title: "Camera capture on AI glasses" },
  { id: "immersive-film-review", title: "Immersive film review" },
  { id: "glasses-small-display", title: "Small-display glasses interfaces" },
  { id: "tabletop-ar-placement", title: "Tabletop AR placement" },
  { id: "glasses-voice-interactions", title: "Voice interactions for AI glasses" },
];

export function findSkill(text: string): CatalogSkill | undefined {
  return skillsCatalog.find((skill) => skill.id === text);
}
