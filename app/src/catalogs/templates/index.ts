export {
  isNativeKind,
  isTemplateId,
  templateCatalog,
  templateIds,
  templateLabel,
  type Template,
  type TemplateKind,
} from "./catalog";
