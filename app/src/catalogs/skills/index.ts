export {
  categoryTitle,
  findSkill,
  hasEveryWord,
  queryWords,
  searchSkills,
  skillCategories,
  skillsCatalog,
  skillTools,
  type CatalogSkill,
  type SkillCategory,
  type SkillCategoryId,
  type SkillSearch,
} from "./catalog";
