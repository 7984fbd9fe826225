// Lends the project page the frame's pieces it draws in its header (see workspace/lentPieces).
import { lendToWorkspace } from "../workspace/lentPieces";
import { FeedbackButton } from "./feedback/FeedbackDialog";
import { PublishMenu } from "./publish/PublishMenu";
import { SurveyButton } from "./welcome/WelcomeSurvey";

lendToWorkspace({ PublishMenu, FeedbackButton, SurveyButton });
