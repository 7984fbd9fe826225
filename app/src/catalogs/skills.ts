// The skills catalogue. Its entries arrive with the skills screens; until then it is empty, so no
// skill id is known.

export interface CatalogSkill {
  id: string;
  title: string;
}

export const skillsCatalog: readonly CatalogSkill[] = [];

export function findSkill(text: string): CatalogSkill | undefined {
  return skillsCatalog.find((skill) => skill.id === text);
}
