// Lent to the project page as it loads (see lendPieces).
import { lendToWorkspace } from "../workspace/lentPieces";
import { FeedbackButton } from "./feedback/FeedbackButton";
import { PublishMenu } from "./publish/PublishMenu";
import { SurveyButton } from "./welcome/WelcomeSurvey";

lendToWorkspace({ PublishMenu, FeedbackButton, SurveyButton });
